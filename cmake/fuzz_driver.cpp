// Stand-in for libFuzzer's main when the compiler has none: replays every seed file named
// on the command line (files or folders), then feeds a fixed-seed stream of mutations of
// them to the target. Deterministic, bounded by FUZZ_ITERATIONS (default 200000).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// Directories are walked recursively, and any other path is read whole as one seed. A path that
// cannot be opened adds an empty seed.
void load(const std::filesystem::path& p, std::vector<Bytes>& out) {
  if (std::filesystem::is_directory(p)) {
    for (const auto& e : std::filesystem::directory_iterator(p)) load(e.path(), out);
    return;
  }
  std::ifstream in(p, std::ios::binary);
  out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts from a random seed, or from nothing when there are none, and applies 1 to 4 edits. Each
// edit is one of five kinds: flip a bit, insert a byte, erase a byte, overwrite a byte, or append
// another seed's tail.
Bytes mutate(const std::vector<Bytes>& pool, std::mt19937& rng) {
  Bytes b = pool.empty() ? Bytes{} : pool[rng() % pool.size()];
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < edits; ++i) {
    switch (rng() % 5) {
      case 0:
        if (!b.empty()) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        // Insert positions run from 0 to size inclusive, so the new byte can land after the last
        // one.
        b.insert(b.begin() + static_cast<long>(b.empty() ? 0 : rng() % (b.size() + 1)),
                 static_cast<std::uint8_t>(rng()));
        break;
      case 2:
        if (!b.empty()) b.erase(b.begin() + static_cast<long>(rng() % b.size()));
        break;
      case 3:
        if (!b.empty()) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        break;
      default:
        if (!pool.empty()) {
          const Bytes& o = pool[rng() % pool.size()];
          if (!o.empty()) {
            const std::size_t from = rng() % o.size();
            // Copies o from a random offset to its end, so inputs can grow from one mutation to
            // the next.
            b.insert(b.end(), o.begin() + static_cast<long>(from), o.end());
          }
        }
        break;
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Bytes> pool;
  for (int i = 1; i < argc; ++i) load(argv[i], pool);
  for (const Bytes& b : pool) LLVMFuzzerTestOneInput(b.data(), b.size());

  long iterations = 200000;
  // A value that atol reads as zero or negative runs no mutations.
  if (const char* env = std::getenv("FUZZ_ITERATIONS")) iterations = std::atol(env);
  // The fixed seed gives the same mutation stream for the same pool.
  std::mt19937 rng(12345);
  for (long i = 0; i < iterations; ++i) {
    const Bytes b = mutate(pool, rng);
    LLVMFuzzerTestOneInput(b.data(), b.size());
  }
  std::cout << "fuzz driver: " << pool.size() << " seeds, " << iterations << " mutations\n";
  return 0;
}
