// The list of properties a form translator translates: inclusions and exclusions by class
// name and property name (empty: any), and its stored form ("TargetsData": version 1, the
// count, then (class, property, type) per entry, an empty name stored as "*").
//
//   TLxTargetProperties t;  t.Add({"", "Caption", lxttInclude});
//   bool yes = t.IsPropertyInTargets("TButton", "caption");   // true
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel64 {

enum TLxTargetType { lxttInclude = 0, lxttExclude = 1 };

struct TLxTargetProperty {
  std::string TargetClassName;     // empty: any class
  std::string TargetPropertyName;  // empty: every property of the class
  TLxTargetType TargetType = lxttInclude;
  bool IsEqual(const TLxTargetProperty& o) const {
    return TargetClassName == o.TargetClassName &&
           TargetPropertyName == o.TargetPropertyName && TargetType == o.TargetType;
  }
};

class TLxTargetProperties {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const TLxTargetProperty& Items(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  void Add(TLxTargetProperty entry);
  int Find(const TLxTargetProperty& entry) const;
  void Clear();
  void Assign(const TLxTargetProperties& other) { *this = other; }
  bool IsEqual(const TLxTargetProperties& other) const;
  int ExcludeCount() const { return excludeCount_; }

  bool IsPropertyExcluded(std::string_view className, std::string_view propertyName) const;
  bool IsPropertyInTargets(std::string_view className, std::string_view propertyName) const;
  bool IsObjectInTargets(std::string_view className) const;

  // Stored form. Reading appends the entries not yet present; a version above 1 throws
  // ELxLang. Writing against an ancestor stores only the entries the ancestor lacks, and
  // nothing (an empty result) when the lists are equal or this one is empty.
  void ReadData(std::span<const std::byte> value);
  std::vector<std::byte> WriteData(const TLxTargetProperties* ancestor = nullptr) const;
  // The older stored form: (class, property) pairs, all included.
  void ReadLegacyData(std::span<const std::byte> value);

  // The server's forms: every Hint and every Caption of any class.
  static TLxTargetProperties ServerDefaults();

 private:
  std::vector<TLxTargetProperty> items_;
  int excludeCount_ = 0;
};

}  // namespace ostrel64
