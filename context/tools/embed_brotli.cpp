// Build-time helper: compresses one file with brotli and writes it as a C++ byte array.
// Usage: embed_brotli <input> <output.cpp> <symbol>
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_brotli <input> <output.cpp> <symbol>\n";
    return 2;
  }
  const std::string input = argv[1], output = argv[2], symbol = argv[3];

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "embed_brotli: cannot read " << input << "\n";
    return 1;
  }
  const std::vector<std::uint8_t> raw{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};

  std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(raw.size()) + 64);
  size_t packed_size = packed.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             raw.size(), raw.data(), &packed_size, packed.data())) {
    std::cerr << "embed_brotli: compression failed for " << input << "\n";
    return 1;
  }
  packed.resize(packed_size);

  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << "// Written at build time by embed_brotli: " << raw.size()
      << " bytes, brotli-compressed.\n"
      << "#include \"embedded.h\"\n\n"
      << "namespace calvory::context::detail {\n\n"
      << "const std::uint8_t " << symbol << "[] = {";
  for (size_t i = 0; i < packed.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", packed[i]);
    out << (i % 16 == 0 ? "\n    " : " ") << hex;
  }
  out << "\n};\nconst std::size_t " << symbol << "Size = sizeof(" << symbol << ");\n\n"
      << "}  // namespace calvory::context::detail\n";
  out.close();
  if (!out) {
    std::cerr << "embed_brotli: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
