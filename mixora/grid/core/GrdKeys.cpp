/*
 * Maps Qt key codes and modifiers onto the virtual-key codes and shift bits that command records
 * store: letters, digits and function keys by offset from the first of their range, every other
 * key through a fixed pair table.
 */
#include "mixora/grid/core/GrdKeys.h"

namespace mixora::grid {

std::uint8_t VirtualKeyFromQt(int qt_key, Qt::KeyboardModifiers modifiers) {
  // Letters become uppercase ASCII: Qt::Key_C gives 'C', 67.
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)
    return static_cast<std::uint8_t>('A' + (qt_key - Qt::Key_A));
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
    const int digit = qt_key - Qt::Key_0;
    // The keypad modifier chooses between numpad codes and ASCII digits: 7 on the keypad gives
    // Numpad0 + 7 = 103, on the main row '7', 55.
    return static_cast<std::uint8_t>(modifiers.testFlag(Qt::KeypadModifier) ? vk::Numpad0 + digit
                                                                            : '0' + digit);
  }
  // F1..F24 run in order in both sets: F3 gives 112 + 2 = 114.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24)
    return static_cast<std::uint8_t>(vk::F1 + (qt_key - Qt::Key_F1));
  struct Pair {
    int qt;
    std::uint8_t vk;
  };
  // Backtab (Shift+Tab) maps to Tab, leaving Shift to the modifiers, and Return and Enter share
  // one code.
  static constexpr Pair kKeys[] = {
      {Qt::Key_Backspace, vk::Back}, {Qt::Key_Tab, vk::Tab},        {Qt::Key_Backtab, vk::Tab},
      {Qt::Key_Return, vk::Return},  {Qt::Key_Enter, vk::Return},   {Qt::Key_Shift, vk::Shift},
      {Qt::Key_Control, vk::Control}, {Qt::Key_Alt, vk::Menu},      {Qt::Key_AltGr, vk::RMenu},
      {Qt::Key_Pause, vk::Pause},    {Qt::Key_CapsLock, vk::Capital}, {Qt::Key_Escape, vk::Escape},
      {Qt::Key_Space, vk::Space},    {Qt::Key_PageUp, vk::Prior},   {Qt::Key_PageDown, vk::Next},
      {Qt::Key_End, vk::End},        {Qt::Key_Home, vk::Home},      {Qt::Key_Left, vk::Left},
      {Qt::Key_Up, vk::Up},          {Qt::Key_Right, vk::Right},    {Qt::Key_Down, vk::Down},
      {Qt::Key_Insert, vk::Insert},  {Qt::Key_Delete, vk::Delete},  {Qt::Key_NumLock, vk::NumLock},
      {Qt::Key_ScrollLock, vk::Scroll},
  };
  for (const Pair& p : kKeys)
    if (p.qt == qt_key) return p.vk;
  // Any key not listed gives 0.
  return 0;
}

// Modifiers other than Shift, Control and Alt are dropped: Shift+Ctrl gives 2 | 4 = 6.
std::uint8_t ShiftFlagsFromQt(Qt::KeyboardModifiers modifiers) {
  std::uint8_t flags = 0;
  if (modifiers.testFlag(Qt::ShiftModifier)) flags |= kShiftShift;
  if (modifiers.testFlag(Qt::ControlModifier)) flags |= kShiftCtrl;
  if (modifiers.testFlag(Qt::AltModifier)) flags |= kShiftAlt;
  return flags;
}

}  // namespace mixora::grid
