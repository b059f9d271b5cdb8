// quote_js_string must give one JavaScript string literal that evaluates back to its input
// (bytes that are not UTF-8 become U+FFFD). Checked in a standalone JavaScriptCore context,
// made once per process.
#include <jsc/jsc.h>

#include <cstdint>
#include <string>

#include "common/text.h"
#include "fuzz_support.h"
#include "support/glib_ptr.h"

namespace {

JSCContext* js_context() {
  // The interpreter is enough for one literal, and keeps JIT signal handling out of the way.
  static support::GRef<JSCContext> context = [] {
    g_setenv("JSC_useJIT", "false", TRUE);
    return support::GRef<JSCContext>::adopt(jsc_context_new());
  }();
  return context.get();
}

// Unescaped quotes only at both ends, and no raw line break.
void check_shape(std::string_view literal) {
  fuzz::expect(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"',
               "literal is not enclosed in double quotes", literal);
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    const char c = literal[i];
    fuzz::expect(c != '\n' && c != '\r', "raw line break inside the literal", literal);
    fuzz::expect(c != '"', "unescaped quote inside the literal", literal);
    if (c == '\\') {
      fuzz::expect(i + 2 < literal.size(), "escape runs into the closing quote", literal);
      ++i;
    }
  }
}

std::string evaluate(const std::string& literal) {
  JSCContext* context = js_context();
  // Inside an array, so that anything beyond one literal (a comma, an operator) shows.
  const std::string code = "'use strict'; [" + literal + "]";
  auto value = support::GRef<JSCValue>::adopt(
      jsc_context_evaluate(context, code.data(), static_cast<gssize>(code.size())));
  if (JSCException* exception = jsc_context_get_exception(context)) {
    const char* message = jsc_exception_get_message(exception);
    std::string text = message ? message : "";
    jsc_context_clear_exception(context);
    fuzz::broken("literal does not evaluate", text + " in " + literal);
  }
  fuzz::expect(value && jsc_value_is_array(value.get()), "literal did not give one value", literal);
  auto length =
      support::GRef<JSCValue>::adopt(jsc_value_object_get_property(value.get(), "length"));
  fuzz::expect(jsc_value_to_int32(length.get()) == 1, "more than one value", literal);
  auto element =
      support::GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(value.get(), 0));
  fuzz::expect(jsc_value_is_string(element.get()), "value is not a string", literal);
  support::GUnique<GBytes> bytes(jsc_value_to_string_as_bytes(element.get()));
  gsize n = 0;
  const auto* p = static_cast<const char*>(g_bytes_get_data(bytes.get(), &n));
  return std::string(p ? p : "", n);
}

}  // namespace

// JavaScriptCore keeps a few allocations of its own for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(fuzz::as_text(data, size));
  const std::string literal = calvory::quote_js_string(input);
  check_shape(literal);
  const std::string decoded = evaluate(literal);
  if (fuzz::valid_utf8(input)) {
    fuzz::expect(decoded == input, "literal does not decode back to its input", literal);
  } else {
    fuzz::expect(fuzz::valid_utf8(decoded), "decoded text is not UTF-8", literal);
  }
  return 0;
}
