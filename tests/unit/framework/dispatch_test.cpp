/*
 * Drives a real Dispatcher from invoke key to reply and checks which calls are dropped, refused or
 * handled. Harness owns the access table and registers the handlers; its call() gives the
 * Invocation a resolver that writes into a shared Reply, so the outcome can be read once dispatch
 * returns. The key is checked first, then the access table, and then the command goes to a plugin
 * group or to the app handler. Harness and Dispatcher share the table, so a test can change it
 * after construction.
 */
#include <gtest/gtest.h>

#include "core/internal.h"

namespace fw::core {
namespace {

constexpr const char* kKey = "0123456789abcdefghij";

// settled tells a call without a reply apart from one that was answered with an error, as ok is
// false in both cases.
struct Reply {
  bool settled = false, ok = false;
  Json value;
};

// The app handler captures this, so a Harness must stay where it was built. dispatcher is declared
// last and therefore destroyed first, before the vectors its handler writes to.
struct Harness {
  std::shared_ptr<CommandAccessTable> table = std::make_shared<CommandAccessTable>();
  std::vector<std::string> app_calls;
  std::vector<std::size_t> grant_counts;
  std::unique_ptr<Dispatcher> dispatcher;

  Harness() {
    table->app_manifest_present = true;
    auto main_only = [] {
      CommandGrant g;
      g.origin = OriginRule::local();
      g.windows = {*GlobPattern::compile("main")};
      return g;
    };
    // Two grants per key make the grant count visible to the tests. Some keys are granted though
    // no handler serves them, so they pass the access check and reach the "not found" answers.
    for (const char* key : {"known", "lirn_devtools", "has|bar", "plugin:event|listen",
                            "plugin:event|nope", "plugin:tray|new"})
      table->allowed[key] = {main_only(), main_only()};
    dispatcher = std::make_unique<Dispatcher>(kKey, table, [this](Invocation& inv) {
      // Returning false leaves the reply to the dispatcher, which answers "not found". Returning
      // true means the handler has taken over the reply.
      if (inv.command != "known" && inv.command != "has|bar") return false;
      app_calls.push_back(inv.command);
      grant_counts.push_back(inv.grants.size());
      inv.resolver.resolve("app:" + inv.command);
      return true;
    });
    dispatcher->add_group("event", [](const std::string& command, Invocation& inv) {
      if (command != "listen") return false;
      // The reply uses inv.command, not the parameter, so the expected "event:listen" also shows
      // that the dispatcher has cut "plugin:event|" off the invocation's command.
      inv.resolver.resolve("event:" + inv.command);
      return true;
    });
    dispatcher->add_group(std::string(kChannelGroup), [](const std::string&, Invocation& inv) {
      inv.resolver.resolve("channel");
      return true;
    });
  }

  Reply call(const std::string& command, const char* label = "main",
             CallOrigin origin = CallOrigin::make_local(), const char* key = kKey) {
    auto reply = std::make_shared<Reply>();
    Invocation inv;
    inv.command = command;
    inv.resolver = Resolver([reply](bool ok, Json v) {
      reply->settled = true;
      reply->ok = ok;
      reply->value = std::move(v);
    });
    // A refused call still returns true, because it got an answer; false is what the wrong-key
    // test expects.
    EXPECT_TRUE(dispatcher->dispatch(key, std::move(inv), label, label, origin));
    return *reply;
  }
};

TEST(framework_dispatch, RefusesRoutesAndAnswersWithTheFrameworkTexts) {
  Harness h;
  struct Case {
    std::string command;
    const char* label;
    bool ok;
    std::string value;
  };
  // A refusal names the full key, as in "plugin:window|set_size", while a missing plugin command
  // is named by its short form, "nope". An unknown command without a grant is refused before any
  // handler lookup, so it does not read "not found".
  const Case cases[] = {
      {"known", "main", true, "app:known"},
      {"known", "vebro-game", false, "Command known not allowed by ACL"},
      {"unknown", "main", false, "Command unknown not allowed by ACL"},
      {"plugin:window|set_size", "main", false,
       "Command plugin:window|set_size not allowed by ACL"},
      {"lirn_devtools", "main", false, "Command lirn_devtools not found"},
      {"has|bar", "main", true, "app:has|bar"},  // not a plugin key: the app's handler
      {"plugin:event|listen", "main", true, "event:listen"},
      {"plugin:event|nope", "main", false, "Command nope not found"},
      {"plugin:tray|new", "main", false, "plugin tray not found"},
      // The channel-data fetch needs no grant.
      {std::string(kChannelFetchCommand), "vebro-game", true, "channel"},
  };
  for (const auto& c : cases) {
    const Reply r = h.call(c.command, c.label);
    ASSERT_TRUE(r.settled) << c.command;
    EXPECT_EQ(r.ok, c.ok) << c.command;
    EXPECT_EQ(r.value, c.value) << c.command;
  }
  // The call to known from vebro-game would have been recorded here if the handler had run, so its
  // absence shows that the refusal came first.
  EXPECT_EQ(h.app_calls, (std::vector<std::string>{"known", "has|bar"}));
  // Matching grants travel with the invocation.
  EXPECT_EQ(h.grant_counts, (std::vector<std::size_t>{2, 2}));
  // A remote page never matches a local rule.
  EXPECT_EQ(h.call("known", "main", CallOrigin::make_remote("https://app.vebro.io/")).value,
            "Command known not allowed by ACL");
}

TEST(framework_dispatch, WrongKeyIsDroppedWithOneLineAndNoReply) {
  Harness h;
  // Near misses of the twenty-character key: nothing, the last character changed, and one
  // character too many.
  for (const char* bad : {"", "0123456789abcdefghiX", "0123456789abcdefghij0"}) {
    auto reply = std::make_shared<Reply>();
    Invocation inv;
    inv.command = "known";
    inv.resolver = Resolver([reply](bool, Json) { reply->settled = true; });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        h.dispatcher->dispatch(bad, std::move(inv), "main", "main", CallOrigin::make_local()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(reply->settled);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find(kKey), std::string::npos);
    // Searching for an empty string succeeds at position 0, so the empty key has to skip this
    // check.
    if (*bad) {
      EXPECT_EQ(err.find(bad), std::string::npos);
    }
  }
  EXPECT_TRUE(h.app_calls.empty());
}

TEST(framework_dispatch, WithoutAnAppManifestOnlyPluginKeysAreChecked) {
  Harness h;
  h.table->app_manifest_present = false;
  // vebro-game has no grant for either command, so the plain one passes just because the flag is
  // off.
  EXPECT_EQ(h.call("known", "vebro-game").value, "app:known");
  EXPECT_EQ(h.call("plugin:event|listen", "vebro-game").value,
            "Command plugin:event|listen not allowed by ACL");
}

TEST(framework_routing, SplitsAtTheFirstBar) {
  EXPECT_FALSE(plugin_route("tts_speak"));
  EXPECT_FALSE(plugin_route("Plugin:event|listen"));
  auto r = plugin_route("plugin:event|listen|x");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->group, "event");
  EXPECT_EQ(r->command, "listen|x");
  // Without a bar the whole rest is the group and the command is empty; the route itself still
  // counts as found.
  r = plugin_route("plugin:tray");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->group, "tray");
  EXPECT_EQ(r->command, "");
}

}  // namespace
}  // namespace fw::core
