// Rack records for the drawing tests: a custom rack with tubes where the test puts them.
#pragma once

#include <initializer_list>

#include "ostrel64/records/RackRecords.h"

namespace ostrel64::racktest {

struct Tube {
  int x, y;
  float diameter;
};

inline TSamplerRackRec CustomRack(int width, int length, std::initializer_list<Tube> tubes, int id = 150) {
  TSamplerRackRec r{};
  r.RackTypeID = static_cast<std::uint8_t>(id);
  SetShortString(r.Name, "Test rack");
  r.width = width;
  r.length = length;
  r.TubeDiameter = 120;
  int i = 0;
  for (const Tube& t : tubes) {
    r.tubes[i].fltXPos = t.x;
    r.tubes[i].fltYPos = t.y;
    r.tubes[i].fltXDiameter = t.diameter;
    ++i;
  }
  r.NumberOfTubes = static_cast<std::int16_t>(i);
  return r;
}

}  // namespace ostrel64::racktest
