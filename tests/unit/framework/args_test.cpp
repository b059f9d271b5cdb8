/*
 * Pins the error texts and null handling of the typed argument readers, then the rule that a
 * Resolver settles once. call() builds an Invocation by hand, so no dispatcher takes part; a
 * reader gets it with a key and returns a result holding either the value or the error text.
 * prefix() rebuilds the common head of those texts, so an expectation spells out just the part
 * that differs. The optional readers wrap an optional in the result, which is why a value takes
 * two dereferences and "not given" takes one.
 */
#include <gtest/gtest.h>

#include "core/internal.h"

namespace fw {
namespace {

Invocation call(const char* command, Json args) {
  Invocation inv;
  inv.command = command;
  inv.args = std::move(args);
  return inv;
}

std::string prefix(const char* key, const char* command) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: ";
}

TEST(framework_args, StringReaderTexts) {
  const auto p = prefix("text", "tts_speak");
  struct Case {
    Json args;
    std::string error;  // empty: reads "hi"
  };
  // A braced list of string-keyed pairs builds a Json object, so the second row of numbers is
  // {"text": -5}. Failing rows start with the prefix, so an empty error can mark success without a
  // clash.
  const Case cases[] = {
      {{{"text", "hi"}}, ""},
      {Json::object(), p + "command tts_speak missing required key text"},
      // null is a value of the wrong type, not a missing key.
      {{{"text", nullptr}}, p + "invalid type: null, expected a string"},
      {{{"text", 5}}, p + "invalid type: integer `5`, expected a string"},
      {{{"text", -5}}, p + "invalid type: integer `-5`, expected a string"},
      {{{"text", 1.5}}, p + "invalid type: floating point `1.5`, expected a string"},
      {{{"text", true}}, p + "invalid type: boolean `true`, expected a string"},
      {{{"text", Json::array()}}, p + "invalid type: sequence, expected a string"},
      {{{"text", Json::object()}}, p + "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = arg_string(call("tts_speak", c.args), "text");
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.args.dump();
      EXPECT_EQ(*r, "hi");
    } else {
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // Optional: absent and null are "not given".
  EXPECT_EQ(*arg_opt_string(call("c", Json::object()), "lang"), std::nullopt);
  // One dereference opens the result and yields the optional. Null is a success without a value
  // here, while arg_string rejects the same null.
  EXPECT_EQ(*arg_opt_string(call("c", {{"lang", nullptr}}), "lang"), std::nullopt);
  EXPECT_EQ(**arg_opt_string(call("c", {{"lang", "fa"}}), "lang"), "fa");
}

TEST(framework_args, NumberReaderTexts) {
  const auto p = prefix("n", "c");
  EXPECT_EQ(**arg_opt_f64(call("c", {{"n", 5}}), "n"), 5.0);
  EXPECT_EQ(**arg_opt_f64(call("c", {{"n", 1000.5}}), "n"), 1000.5);
  EXPECT_EQ(*arg_opt_f64(call("c", {{"n", nullptr}}), "n"), std::nullopt);
  EXPECT_EQ(arg_opt_f64(call("c", {{"n", "x"}}), "n").error(),
            p + "invalid type: string \"x\", expected f64");
  EXPECT_EQ(arg_opt_f32(call("c", {{"n", false}}), "n").error(),
            p + "invalid type: boolean `false`, expected f32");
  EXPECT_FLOAT_EQ(**arg_opt_f32(call("c", {{"n", 0.25}}), "n"), 0.25f);

  // 2^64 - 1 must arrive exactly; a detour through a double would round it to 2^64.
  EXPECT_EQ(**arg_opt_u64(call("c", {{"n", 18446744073709551615ull}}), "n"),
            18446744073709551615ull);
  EXPECT_EQ(arg_opt_u64(call("c", {{"n", 1.5}}), "n").error(),
            p + "invalid type: floating point `1.5`, expected u64");
  // The JSON number kind decides, not its value: 2.0 is whole but still refused, and the text
  // keeps its ".0".
  EXPECT_EQ(arg_opt_u64(call("c", {{"n", 2.0}}), "n").error(),
            p + "invalid type: floating point `2.0`, expected u64");
  // An integer of the wrong range has the right type, so the text says "invalid value" instead of
  // "invalid type".
  EXPECT_EQ(arg_opt_u64(call("c", {{"n", -1}}), "n").error(),
            p + "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(arg_opt_u64(call("c", {{"n", "7"}}), "n").error(),
            p + "invalid type: string \"7\", expected u64");
}

TEST(framework_args, StringsInTextsAreQuotedAndEscaped) {
  EXPECT_EQ(core::debug_quote("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u{1}\"");
  EXPECT_EQ(core::debug_quote("وبرو"), "\"وبرو\"");
}

TEST(framework_args, BytesPayloadAndMissingWindow) {
  Invocation inv = call("vebro_update_chunk", Json::binary({1, 2, 3}));
  inv.raw_payload = true;
  EXPECT_EQ(arg_string(inv, "data").error(),
            prefix("data", "vebro_update_chunk") +
                "command vebro_update_chunk expected a value for key data but the IPC call "
                "used a bytes payload");
  // The optional reader fails as well, because a bytes payload has no keys and "not given" would
  // hide that.
  EXPECT_EQ(arg_opt_u64(inv, "total").error().find("bytes payload") != std::string::npos, true);

  const auto window = arg_window(call("vebro_gate_open", Json::object()));
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), prefix("window", "vebro_gate_open") +
                                "the calling webview is not the webview of a window");
}

TEST(framework_resolver, SettlesOnceFromAnyThread) {
  int calls = 0;
  bool last_ok = false;
  Json last;
  Resolver r([&](bool ok, Json v) {
    ++calls;
    last_ok = ok;
    last = std::move(v);
  });
  const Resolver copy = r;
  // Copies share one settlement. The reject on copy uses it up, so the later resolve and reply are
  // ignored and the callback runs once, with ok false and "first".
  copy.reject("first");
  r.resolve(1);
  copy.reply(Status{});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(last_ok);
  EXPECT_EQ(last, "first");

  Resolver empty;  // a default resolver ignores everything
  empty.resolve(1);
}

}  // namespace
}  // namespace fw
