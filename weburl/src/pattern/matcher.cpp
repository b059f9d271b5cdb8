// Direct matching of part lists without "regexp" parts (the standard allows matching against
// the part list instead of its regular expression). The program mirrors the generated
// expression piece by piece, so that preferences (greedy "*", lazy segment groups) and thus
// the captured groups are the same.
#include <cstdint>

#include "pattern/internal.h"

namespace weburl::pattern {

using Op = PartMatcher::Op;
using Instruction = PartMatcher::Instruction;

// Turns a part list into a small instruction program that PartMatcher::run executes by
// backtracking. PartMatcher::compile drives the builder, which appends straight to the matcher's
// program_. Forward targets are emitted as 0 and patched once pc() has reached them. In a Split
// the first target is the preferred one, so swapping the two turns greedy into lazy and changes
// which text the groups capture.
class ProgramBuilder {
 public:
  explicit ProgramBuilder(PartMatcher& m) : m_(m) {}

  // The address the next emitted instruction will get. An argument of pc() + 1 in a split call
  // therefore names the instruction right after that split.
  std::uint32_t pc() const { return static_cast<std::uint32_t>(m_.program_.size()); }
  std::uint32_t emit(Instruction ins) {
    m_.program_.push_back(ins);
    return pc() - 1;
  }
  void literal(std::string_view text) {
    // Works by byte, so a multi-byte UTF-8 character becomes several Char instructions.
    for (char c : text) emit({Op::Char, c});
  }
  // Split: try `x` first, then `y`; either may be patched later.
  std::uint32_t split(std::uint32_t x, std::uint32_t y) {
    // Each split gets its own number, which picks its row of bits in the visited set of run.
    return emit({Op::Split, 0, x, y, m_.split_count_++});
  }
  void jump(std::uint32_t to) { emit({Op::Jump, 0, to}); }
  void save(std::uint32_t slot) { emit({Op::Save, 0, slot}); }
  void patch_y(std::uint32_t at) { m_.program_[at].y = pc(); }
  void patch_x(std::uint32_t at) { m_.program_[at].x = pc(); }

  enum class Body { Segment, Full, FullPlus };

  // One match of the group's own expression: "[^d]+?", ".*" or ".+".
  void body(Body kind, const std::string& delimiter) {
    switch (kind) {
      case Body::Segment: {
        // Takes one byte before the first choice, so the body cannot be empty. Starting at 5, the
        // program is 5: AnyExcept, 6: Split to 7 or back to 5. Comparing bytes is enough for an
        // ASCII delimiter, since no byte of a multi-byte UTF-8 character equals one.
        std::uint32_t start = pc();
        if (delimiter.empty())
          emit({Op::AnyByte});
        else
          emit({Op::AnyExcept, delimiter[0]});
        split(pc() + 1, start);  // lazy: leave first
        break;
      }
      case Body::Full: {
        // The split comes before the byte test, so zero bytes are allowed, and its first target is
        // the test, which makes the loop greedy.
        std::uint32_t loop = split(0, 0);
        patch_x(loop);
        emit({Op::AnyButNewline});
        jump(loop);
        patch_y(loop);
        break;
      }
      case Body::FullPlus: {
        std::uint32_t start = pc();
        emit({Op::AnyButNewline});
        split(start, pc() + 1);  // greedy: repeat first
        break;
      }
    }
  }

  void fixed_text(const Part& part) {
    if (part.value.empty()) return;  // "(?:)" with any modifier matches the empty string only
    switch (part.modifier) {
      case Modifier::None:
        literal(part.value);
        break;
      case Modifier::Optional: {
        std::uint32_t s = split(0, 0);
        patch_x(s);
        literal(part.value);
        patch_y(s);
        break;
      }
      case Modifier::ZeroOrMore: {
        // The text is not empty here, so each round consumes input before jumping back.
        std::uint32_t s = split(0, 0);
        patch_x(s);
        literal(part.value);
        jump(s);
        patch_y(s);
        break;
      }
      case Modifier::OneOrMore: {
        std::uint32_t start = pc();
        literal(part.value);
        split(start, pc() + 1);
        break;
      }
    }
  }

  void group(const Part& part, std::uint32_t k, const std::string& delimiter) {
    bool full = part.type == PartType::FullWildcard;
    Body kind = full ? Body::Full : Body::Segment;
    bool repeated = part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore;
    // Group k owns slots 2k and 2k + 1, the start and end offsets of its capture.
    std::uint32_t open = 2 * k, close = 2 * k + 1;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == Modifier::None || (full && repeated)) {
        // "((?:.*)*)" and "((?:.*)+)" reach the same ends in the same order as "(.*)".
        save(open);
        body(kind, delimiter);
        save(close);
      } else if (part.modifier == Modifier::Optional) {
        // An empty iteration of "(.*)?" is rejected, so it behaves as "(.+)?".
        std::uint32_t s = split(0, 0);
        patch_x(s);
        // Both saves sit inside the optional branch, so skipping it leaves the slots unset and the
        // capture is nullopt.
        save(open);
        body(full ? Body::FullPlus : kind, delimiter);
        save(close);
        patch_y(s);
      } else if (part.modifier == Modifier::ZeroOrMore) {
        // Here the saves enclose the loop, so zero rounds capture an empty string, not nullopt,
        // just as "((?:...)*)" does.
        save(open);
        std::uint32_t loop = split(0, 0);
        patch_x(loop);
        body(kind, delimiter);
        jump(loop);
        patch_y(loop);
        save(close);
      } else {
        save(open);
        std::uint32_t start = pc();
        body(kind, delimiter);
        split(start, pc() + 1);
        save(close);
      }
      return;
    }
    std::uint32_t skip = 0;
    bool optional = part.modifier == Modifier::Optional || part.modifier == Modifier::ZeroOrMore;
    if (optional) {
      skip = split(0, 0);
      patch_x(skip);
    }
    literal(part.prefix);
    save(open);
    body(kind, delimiter);
    // With prefix "/" and a "+" modifier, "/a/b" captures "a/b": the separators between
    // repetitions are inside the group, the outer prefix is not. A ".*" body can run over later
    // suffixes and prefixes itself, so full wildcards get no loop.
    if (repeated && !full) {
      // "(?:<suffix><prefix>(?:<body>))*" between the first and the last repetition.
      std::uint32_t loop = split(0, 0);
      patch_x(loop);
      literal(part.suffix);
      literal(part.prefix);
      body(kind, delimiter);
      jump(loop);
      patch_y(loop);
    }
    save(close);
    literal(part.suffix);
    if (optional) patch_y(skip);
  }

 private:
  PartMatcher& m_;
};

PartMatcher PartMatcher::compile(const std::vector<Part>& parts, const Options& options) {
  PartMatcher m;
  m.ignore_case_ = options.ignore_case;
  ProgramBuilder b(m);
  // Counts only parts that capture, which keeps group numbers in step with the name list built for
  // the regular expression.
  std::uint32_t k = 0;
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      b.fixed_text(part);
    } else {
      b.group(part, k++, options.delimiter_code_point);
    }
  }
  b.emit({Op::Match});
  m.group_count_ = k;
  // An empty part list also ends up as Literal, with empty text, and so matches only the empty
  // input.
  bool literal = true;
  for (const Part& part : parts) {
    literal = literal && part.type == PartType::FixedText && part.modifier == Modifier::None;
    if (literal) m.literal_ += part.value;
  }
  if (literal) {
    m.shape_ = Shape::Literal;
  } else if (parts.size() == 1 && parts[0].type == PartType::FullWildcard &&
             parts[0].prefix.empty() && parts[0].suffix.empty() &&
             parts[0].modifier != Modifier::Optional) {
    m.shape_ = Shape::FullWildcard;  // "(.*)", "((?:.*)*)", "((?:.*)+)"
  }
  return m;
}

namespace {
char ascii_lower(char c) {
  // Changes only ASCII letters, independent of locale; bytes of multi-byte characters pass
  // through.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
}  // namespace

std::optional<Captures> PartMatcher::run(std::string_view input, bool want_captures) const {
  if (shape_ == Shape::Literal) {
    if (input.size() != literal_.size()) return std::nullopt;
    for (std::size_t i = 0; i < input.size(); ++i) {
      bool same = ignore_case_ ? ascii_lower(input[i]) == ascii_lower(literal_[i])
                               : input[i] == literal_[i];
      if (!same) return std::nullopt;
    }
    // An empty Captures still means a match, with no groups; failure is nullopt.
    return Captures{};
  }
  if (shape_ == Shape::FullWildcard) {
    if (input.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    if (!want_captures) return Captures{};
    return Captures{std::string(input)};
  }
  const std::size_t n = input.size();
  // Position n, after the last byte, is also a place where a split can be tried.
  const std::size_t width = n + 1;
  std::vector<std::int64_t> slots(2 * group_count_, -1);
  // A (split, position) pair tried once and failed fails again: nothing here depends on
  // the captures, so the visited set keeps the work at (program x input).
  std::vector<std::uint64_t> visited((split_count_ * width + 63) / 64, 0);
  // Either a place to resume, as instruction and input position, or an old slot value to put back.
  struct Frame {
    bool restore;
    std::uint32_t pc_or_slot;
    std::int64_t sp_or_value;
  };
  std::vector<Frame> stack;
  stack.push_back({false, 0, 0});
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    // Restore frames lie above the split alternative that was pushed before them. They are popped
    // first, so the slots are back to their earlier values when that alternative resumes.
    if (f.restore) {
      slots[f.pc_or_slot] = f.sp_or_value;
      continue;
    }
    std::uint32_t pc = f.pc_or_slot;
    std::size_t sp = static_cast<std::size_t>(f.sp_or_value);
    while (true) {
      const Instruction& ins = program_[pc];
      bool ok = true;
      switch (ins.op) {
        case Op::Char:
          ok = sp < n &&
               (ignore_case_ ? ascii_lower(input[sp]) == ascii_lower(ins.c) : input[sp] == ins.c);
          if (ok) ++pc, ++sp;
          break;
        case Op::AnyButNewline:
          ok = sp < n && input[sp] != '\n' && input[sp] != '\r';
          if (ok) ++pc, ++sp;
          break;
        case Op::AnyByte:
          ok = sp < n;
          if (ok) ++pc, ++sp;
          break;
        case Op::AnyExcept:
          ok = sp < n && input[sp] != ins.c;
          if (ok) ++pc, ++sp;
          break;
        case Op::Split: {
          // Rows are width bits long. With n = 3 the width is 4, so split 2 at position 1 is bit
          // 9. Marking it also ends a loop that comes round without consuming input.
          std::size_t bit = ins.split_index * width + sp;
          std::uint64_t mask = std::uint64_t{1} << (bit % 64);
          if (visited[bit / 64] & mask) {
            ok = false;
            break;
          }
          visited[bit / 64] |= mask;
          stack.push_back({false, ins.y, static_cast<std::int64_t>(sp)});
          pc = ins.x;
          break;
        }
        case Op::Jump:
          pc = ins.x;
          break;
        case Op::Save:
          // test() needs no offsets and so skips both the slots and their restore frames.
          if (want_captures) {
            stack.push_back({true, ins.x, slots[ins.x]});
            slots[ins.x] = static_cast<std::int64_t>(sp);
          }
          ++pc;
          break;
        case Op::Match:
          // Reaching the end of the program too early is only a failed path, so the loop
          // backtracks. This does the work of the closing "$".
          if (sp != n) {
            ok = false;
            break;
          }
          if (!want_captures) return Captures{};
          {
            Captures captures;
            captures.reserve(group_count_);
            for (std::size_t k = 0; k < group_count_; ++k) {
              std::int64_t a = slots[2 * k], b = slots[2 * k + 1];
              // A group whose pair was never fully set on the winning path is reported as absent.
              if (a >= 0 && b >= a)
                captures.emplace_back(std::string(input.substr(a, b - a)));
              else
                captures.emplace_back(std::nullopt);
            }
            return captures;
          }
      }
      if (!ok) break;
    }
  }
  return std::nullopt;
}

}  // namespace weburl::pattern
