// Hashes a game folder the way game preparation does (listing with the skipped folders, then
// MD5 of every file on every core) and prints bytes, seconds and MB/s.
#include <chrono>
#include <cstdio>

#include "flow/folder_hash.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hash_bench FOLDER [THREADS]\n");
    return 2;
  }
  unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> files;
  flow::ListFilesRecursively(argv[1], {"save", "update", "exception", "cef_temp"}, &files);
  auto digests = flow::HashFiles(files, nullptr, threads);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int64_t bytes = 0;
  for (const auto& d : digests)
    if (d) bytes += d->size;
  std::printf("files %zu bytes %lld seconds %.3f MB/s %.1f\n", files.size(),
              static_cast<long long>(bytes), seconds, bytes / 1e6 / seconds);
  return 0;
}
