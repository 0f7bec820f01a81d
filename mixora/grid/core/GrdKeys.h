// Virtual-key codes and shift-state bits that the command tables store, and the one table
// that maps Qt keys and modifiers onto them.
//
//   std::uint8_t vk = mixora::grid::VirtualKeyFromQt(event->key(), event->modifiers());
//   std::uint8_t shift = mixora::grid::ShiftFlagsFromQt(event->modifiers());
#pragma once

#include <Qt>
#include <cstdint>

namespace mixora::grid {

namespace vk {
constexpr std::uint8_t Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18,
                       Pause = 19, Capital = 20, Escape = 27, Space = 32, Prior = 33, Next = 34,
                       End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
                       Insert = 45, Delete = 46, Numpad0 = 96, F1 = 112, F2 = 113, F3 = 114, F5 = 116, F9 = 120,
                       F24 = 135,
                       NumLock = 144, Scroll = 145, LShift = 160, RMenu = 165;
constexpr std::uint8_t Key(char c) { return static_cast<std::uint8_t>(c); }  // 'A'..'Z', '0'..'9'
}  // namespace vk

// Shift-state bits of a command record.
constexpr std::uint8_t kShiftShift = 2, kShiftCtrl = 4, kShiftAlt = 8;
// Second key of a sequence: accepts Ctrl alone or no shift key.
constexpr std::uint8_t kShiftCtrlOrNone = 128;

// The virtual-key code of a Qt key, 0 when it has none.
std::uint8_t VirtualKeyFromQt(int qt_key, Qt::KeyboardModifiers modifiers = {});
std::uint8_t ShiftFlagsFromQt(Qt::KeyboardModifiers modifiers);

}  // namespace mixora::grid
