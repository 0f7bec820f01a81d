// What the worksheet asks of the instrument link: the rack types and platens the sampler
// server knows. The instrument link implements it; TPelkLists is a plain one kept in memory.
//
//   mixora::TPelkLists lists;  lists.RackTypes().Add(std::make_unique<mixora::TRackType>(rt));
//   mixora::TWorksheet ws(&lists);
#pragma once

#include <cstdint>
#include <vector>

#include "mixora/worksheet/oracktypes.h"

namespace mixora {

class IPelkLists {
 public:
  virtual ~IPelkLists() = default;
  // All rack types of the server, built-in and custom; worksheets may add theirs.
  virtual TRackTypes& RackTypes() = 0;
  // The first platen with that id; nullptr when none has it.
  virtual const TPlatenType* FindPlatenId(std::int32_t id) const = 0;
};

class TPelkLists : public IPelkLists {
 public:
  TRackTypes& RackTypes() override { return rackTypes_; }
  const TPlatenType* FindPlatenId(std::int32_t id) const override {
    for (const auto& p : platens_) {
      if (p.Id() == id) return &p;
    }
    return nullptr;
  }
  void AddPlaten(const TPlatenType& platen) { platens_.push_back(platen); }

 private:
  TRackTypes rackTypes_;
  std::vector<TPlatenType> platens_;
};

}  // namespace mixora
