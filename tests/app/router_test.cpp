/*
 * Sends command names and raw JSON payloads to a Router and compares its answers word for word.
 * Small probe bodies read typed arguments from the call and echo them, or throw, so one table of
 * specs covers name matching, argument decoding and failure texts. The rows of that table's cases
 * go through one parameterised test, with a new Router each time. The later tests use their own
 * one-row tables to hold a task open or to carry texts beside the answer, and the app's real
 * command_table() for the file panels and the names. The wording is part of what is checked, so
 * rewording a message in the router means changing the rows here.
 */
#include "app/router.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "../support/call.h"
#include "common/json.h"
#include "framework/platform.h"

namespace bx {
namespace {

// A table of probe commands exercising each class and argument kind.
std::string echo_key(const CommandCall& c) {
  // The two reads are separate statements so that keyId is asked for before secret. The
  // missing-key rows depend on it: for "{}" the first read throws and only keyId is named. Inside
  // one expression the order of the two calls would be left to the compiler.
  auto id = c.args.str("keyId");
  auto secret = c.args.str("secret");
  return json::quoted(id + "|" + secret);
}
std::string opt_dir(const CommandCall& c) {
  // A body returns JSON text, not a plain value: a quoted string when a folder was given, and the
  // bare word null when the optional is empty.
  auto dir = c.args.opt_str("initialDir");
  return dir ? json::quoted(*dir) : "null";
}
std::string numbers(const CommandCall& c) {
  // The two numbers are joined with nothing between them, so 255 and 4294967295, the largest u8
  // and u32, come back as 2554294967295. jpgQuality is read first and is the one reported if both
  // are bad.
  auto q = c.args.u8("jpgQuality");
  auto h = c.args.u32("sliceHeight");
  return std::to_string(q) + std::to_string(h);
}
std::string flags(const CommandCall& c) {
  // A bool prints as 1 or 0, so true with two names gives "1,2". That is not a JSON value, yet the
  // row expects it unchanged: the router hands on a body's text as it is.
  bool a = c.args.boolean("isArchive");
  auto list = c.args.str_list("filenames");
  return std::to_string(a) + "," + std::to_string(list.size());
}
// The text of a CommandError is the whole answer, with no task kind in front, whether the body
// runs inline or as a task.
std::string body_error(const CommandCall&) { throw CommandError("Write failed: disk full"); }
// An exception other than CommandError is answered as a failed task, with the task's kind and
// number around what() of the exception.
std::string body_panic(const CommandCall&) { throw std::runtime_error("boom"); }
// A thrown int has no what(), so the answer stops after "panicked" and carries no message. This
// row keeps the router's handling of exceptions outside std::exception covered.
std::string body_throw_int(const CommandCall&) { throw 7; }
// The page reads error texts as C strings: a NUL must not end one early.
std::string body_nul_error(const CommandCall&) { throw CommandError(std::string("Failed on a\0b", 13)); }

// The third field is the task kind, which opens the failure text when a body throws something
// other than a CommandError; the rows that are not tasks leave it empty. Two bodies serve two
// classes each: opt_dir runs as synchronous and as a task, body_error as a task and inline, so
// both routes are held to the same answers.
const CommandSpec kProbeTable[] = {
    {"inline_two", CommandClass::inline_call, "", echo_key},
    {"sync_opt", CommandClass::synchronous, "", opt_dir},
    {"task_opt", CommandClass::task, "Dialog", opt_dir},
    {"task_numbers", CommandClass::task, "Webtoon export", numbers},
    {"task_flags", CommandClass::task, "Conflict check", flags},
    {"task_error", CommandClass::task, "Write", body_error},
    {"task_panic", CommandClass::task, "Load", body_panic},
    {"task_panic_int", CommandClass::task, "Save", body_throw_int},
    {"inline_error", CommandClass::inline_call, "", body_error},
    {"task_nul_error", CommandClass::task, "Write", body_nul_error},
};

// The payload is passed as raw text, so a row can hold an empty string, a bare null or broken
// escapes that a JSON object built in code could not express. The fields are plain pointers:
// whatever they point at must outlive the test run.
struct Case {
  const char* name;
  const char* payload;
  bool handled;
  bool ok;
  const char* answer;  // JSON value or error text; empty: only check not-handled
};

class RouterTable : public ::testing::TestWithParam<Case> {};

TEST_P(RouterTable, AnswersAsGiven) {
  // A new Router for each row starts its task count again, which is why the panic rows can expect
  // "task 1" whatever ran before them.
  Router router(kProbeTable, 2);
  const Case& c = GetParam();
  auto d = test::call(router, c.name, c.payload);
  ASSERT_EQ(d.handled, c.handled) << c.name;
  // A name that no spec matches has no answer to look at, so the checks below are for handled
  // calls alone.
  if (!c.handled) return;
  // Counting the answers catches a call that is answered twice, for example once by the body and
  // again by a failure path.
  EXPECT_EQ(d.answer.answers, 1);
  EXPECT_EQ(d.answer.ok, c.ok) << d.answer.text;
  EXPECT_EQ(d.answer.text, c.answer);
}

// Names match whole and by exact case. A capital letter, a trailing space, one letter too many and
// one too few are each left unhandled, with no argument error, even though the payload would suit
// inline_two.
INSTANTIATE_TEST_SUITE_P(Matching, RouterTable,
                         ::testing::Values(Case{"inline_two", R"({"keyId":"a","secret":"b"})", true, true, R"("a|b")"},
                                           Case{"Inline_two", R"({"keyId":"a","secret":"b"})", false, false, ""},
                                           Case{"inline_two ", R"({"keyId":"a","secret":"b"})", false, false, ""},
                                           Case{"inline_twoo", R"({"keyId":"a","secret":"b"})", false, false, ""},
                                           Case{"inline_tw", R"({"keyId":"a","secret":"b"})", false, false, ""}));

// The number rows separate two kinds of refusal. 256 and -1 are integers outside u8 and give
// "invalid value"; 1.5 and "x" are of the wrong kind and give "invalid type". In a list the fault
// is named by the element, so ["a",2] complains of the integer 2, while {} in place of the list is
// refused as a map.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RouterTable,
    ::testing::Values(
        // Missing keys: only the first failing argument is reported.
        Case{"inline_two", "{}", true, false,
             "invalid args `keyId` for command `inline_two`: command inline_two missing required key keyId"},
        Case{"inline_two", R"({"secret":"b"})", true, false,
             "invalid args `keyId` for command `inline_two`: command inline_two missing required key keyId"},
        Case{"inline_two", R"({"keyId":"a"})", true, false,
             "invalid args `secret` for command `inline_two`: command inline_two missing required key secret"},
        // A payload that is not an object counts as every key missing.
        Case{"inline_two", "[1,2]", true, false,
             "invalid args `keyId` for command `inline_two`: command inline_two missing required key keyId"},
        Case{"inline_two", "null", true, false,
             "invalid args `keyId` for command `inline_two`: command inline_two missing required key keyId"},
        Case{"inline_two", R"({"keyId":5,"secret":"b"})", true, false,
             "invalid args `keyId` for command `inline_two`: invalid type: integer `5`, expected a string"},
        Case{"inline_two", R"({"keyId":null,"secret":"b"})", true, false,
             "invalid args `keyId` for command `inline_two`: invalid type: null, expected a string"},
        // Extra keys are ignored.
        Case{"inline_two", R"({"keyId":"a","secret":"b","other":[1]})", true, true, R"("a|b")"},
        // Optional arguments: absent, null and a missing argument object all mean "not given".
        Case{"sync_opt", "{}", true, true, "null"}, Case{"sync_opt", R"({"initialDir":null})", true, true, "null"},
        Case{"task_opt", "", true, true, "null"}, Case{"task_opt", R"({"initialDir":"/tmp"})", true, true, R"("/tmp")"},
        Case{"task_opt", R"({"initialDir":true})", true, false,
             "invalid args `initialDir` for command `task_opt`: invalid type: boolean `true`, expected a string"},
        Case{"task_numbers", R"({"jpgQuality":255,"sliceHeight":4294967295})", true, true, "2554294967295"},
        Case{"task_numbers", R"({"jpgQuality":256,"sliceHeight":1})", true, false,
             "invalid args `jpgQuality` for command `task_numbers`: invalid value: integer `256`, expected u8"},
        Case{"task_numbers", R"({"jpgQuality":-1,"sliceHeight":1})", true, false,
             "invalid args `jpgQuality` for command `task_numbers`: invalid value: integer `-1`, expected u8"},
        Case{"task_numbers", R"({"jpgQuality":1.5,"sliceHeight":1})", true, false,
             "invalid args `jpgQuality` for command `task_numbers`: invalid type: floating point `1.5`, expected u8"},
        Case{"task_numbers", R"({"jpgQuality":1,"sliceHeight":"x"})", true, false,
             "invalid args `sliceHeight` for command `task_numbers`: invalid type: string \"x\", expected u32"},
        Case{"task_flags", R"({"isArchive":"yes","filenames":[]})", true, false,
             "invalid args `isArchive` for command `task_flags`: invalid type: string \"yes\", expected a boolean"},
        Case{"task_flags", R"({"isArchive":false,"filenames":["a",2]})", true, false,
             "invalid args `filenames` for command `task_flags`: invalid type: integer `2`, expected a string"},
        Case{"task_flags", R"({"isArchive":false,"filenames":{}})", true, false,
             "invalid args `filenames` for command `task_flags`: invalid type: map, expected a sequence"},
        Case{"task_flags", R"({"isArchive":true,"filenames":["a","b"]})", true, true, "1,2"}));

// Objects the parser cannot take whole (an integer beyond 64 bits, a number
// beyond f64, a string it cannot decode) are read key by key, as the whole
// object would have been read otherwise.
const std::string kDeep = std::string(2000, '[') + std::string(2000, ']');
// The 1e400 does not fit a double, so the whole parse fails and the keys are read one by one.
// keyId then holds 2000 nested arrays, and the expected answer is still a plain type error naming
// a sequence, not a depth error. The string is a named constant because the row keeps only its
// c_str() pointer.
const std::string kDeepKeyId = R"({"n":1e400,"keyId":)" + kDeep + R"(,"secret":"b"})";
// Here the deep value sits where a list is wanted, so its contents have to be parsed. The nesting
// limit is then reached, and the parser's own message becomes part of the answer.
const std::string kDeepList = R"({"n":1e400,"isArchive":true,"filenames":)" + kDeep + "}";

// A value the parser cannot take does harm only if the body asks for it. 18446744073709551616 is
// one more than a u64 can hold: under the unused key n the call succeeds, while the equally
// oversized negative in sliceHeight is refused with its digits quoted as sent. The repeated-key
// pair runs once without and once with 1e400, so both ways of reading must choose the first value,
// "a".
INSTANTIATE_TEST_SUITE_P(
    Unreadable, RouterTable,
    ::testing::Values(
        Case{"inline_two", R"({"keyId":"a","secret":"b","n":18446744073709551616})", true, true, R"("a|b")"},
        Case{"inline_two", R"({"n":-9223372036854775809,"keyId":"a","secret":"b"})", true, true, R"("a|b")"},
        Case{"inline_two", R"({"\udfff":1,"keyId":"a","secret":"b","s":"\q"})", true, true, R"("a|b")"},
        // The first of a repeated key counts, and keys may be escaped, as in the whole parse.
        Case{"inline_two", R"({"keyId":"a","keyId":"x","k\u0065yId":"y","secret":"b"})", true, true, R"("a|b")"},
        Case{"inline_two", R"({"keyId":"a","keyId":"x","k\u0065yId":"y","secret":"b","n":1e400})", true, true,
             R"("a|b")"},
        Case{"inline_two", R"({"keyId":"a","secret":"b\q"})", true, false,
             "invalid args `secret` for command `inline_two`: invalid value: string with an invalid escape `\\q`, "
             "expected a string of Unicode characters"},
        Case{"inline_two", R"({"keyId":"a","secret":"b\u12x4"})", true, false,
             "invalid args `secret` for command `inline_two`: invalid value: string with an invalid escape `\\u12x4`, "
             "expected a string of Unicode characters"},
        Case{"inline_two", R"({"keyId":{"x":"\ud800"},"secret":"b"})", true, false,
             "invalid args `keyId` for command `inline_two`: invalid type: map, expected a string"},
        Case{"inline_two", kDeepKeyId.c_str(), true, false,
             "invalid args `keyId` for command `inline_two`: invalid type: sequence, expected a string"},
        Case{"sync_opt", R"({"initialDir":null,"n":18446744073709551616})", true, true, "null"},
        Case{"task_numbers", R"({"jpgQuality":1e400,"sliceHeight":1})", true, false,
             "invalid args `jpgQuality` for command `task_numbers`: invalid type: floating point `1e400`, expected u8"},
        Case{"task_numbers", R"({"jpgQuality":1,"sliceHeight":-18446744073709551616})", true, false,
             "invalid args `sliceHeight` for command `task_numbers`: invalid value: integer `-18446744073709551616`, "
             "expected u32"},
        Case{"task_flags", R"({"isArchive":true,"filenames":["a",{"k":"\udc00"}]})", true, false,
             "invalid args `filenames` for command `task_flags`: invalid value: string with a lone surrogate "
             "`\\udc00`, expected a string of Unicode characters"},
        Case{"task_flags", kDeepList.c_str(), true, false,
             "invalid args `filenames` for command `task_flags`: invalid value: JSON the reader cannot parse (The "
             "JSON document was too deep (too many nested objects and arrays)), expected a JSON value"}));

INSTANTIATE_TEST_SUITE_P(
    Failures, RouterTable,
    ::testing::Values(Case{"task_error", "{}", true, false, "Write failed: disk full"},
                      Case{"inline_error", "{}", true, false, "Write failed: disk full"},
                      Case{"task_panic", "{}", true, false, "Load task failed: task 1 panicked with message \"boom\""},
                      Case{"task_panic_int", "{}", true, false, "Save task failed: task 1 panicked"},
                      Case{"task_nul_error", "{}", true, false, "Failed on a\\u0000b"}));

TEST(Router, TaskAnswersAfterDispatchReturns) {
  // A task's body runs on the pool: dispatch returns before the answer exists.
  static std::promise<void> release;
  // The gate is static so that the lambda in the table can wait on it without capturing anything.
  static std::shared_future<void> gate = release.get_future().share();
  static const CommandSpec table[] = {{"slow", CommandClass::task, "Write", [](const CommandCall& c) -> std::string {
                                         // The body stands still here until the test opens the
                                         // gate, so the check for zero answers cannot be beaten by
                                         // a fast worker.
                                         gate.wait();
                                         // The arguments are read only after dispatch has
                                         // returned, so they must live as long as the task. A bad
                                         // argument found this late is still worded as an argument
                                         // error, not as a panic.
                                         c.args.str("missing");
                                         return "null";
                                       }}};
  Router router(table, 1);
  auto sent = test::send(router, "slow", "{}");
  ASSERT_TRUE(sent.handled);
  EXPECT_EQ(sent.answers(), 0);
  // The gate must open before the answer is waited for; the other way round, get() and the body
  // would wait for each other without end.
  release.set_value();
  auto a = sent.answer.get();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "invalid args `missing` for command `slow`: command slow missing required key missing");
}

// A way back that can carry texts beside the answer, or not.
class TextsResponder : public fw::Responder {
 public:
  explicit TextsResponder(bool takes) : takes_(takes) {}
  void resolve(std::string v) override { finish(std::move(v), {}); }
  // Both outcomes end up in the same string, so the prefix keeps a rejection from passing as a
  // resolved value in the comparisons.
  void reject(std::string t) override { finish("rejected: " + t, {}); }
  bool takes_texts() const override { return takes_; }
  void resolve_with_texts(std::string v, std::vector<std::string> texts) override {
    ASSERT_TRUE(takes_) << "texts handed to a way back that cannot carry them";
    finish(std::move(v), std::move(texts));
  }
  std::future<std::pair<std::string, std::vector<std::string>>> future() { return done_.get_future(); }

 private:
  // A promise takes one value, so a second answer from the router would throw here instead of
  // replacing the first.
  void finish(std::string v, std::vector<std::string> texts) { done_.set_value({std::move(v), std::move(texts)}); }
  bool takes_;
  std::promise<std::pair<std::string, std::vector<std::string>>> done_;
};

TEST(Router, TextsGoBesideTheAnswerOnlyWhereTheWayBackTakesThem) {
  static const CommandSpec table[] = {{"load", CommandClass::task, "Load", [](const CommandCall& c) -> std::string {
                                         // A null answer_texts tells the body that the way back
                                         // carries the answer alone, so the document goes inline.
                                         // Otherwise the text is pushed to the list and the JSON
                                         // holds only a "$text" entry, 0 for the single text
                                         // pushed.
                                         if (!c.answer_texts) return R"({"doc":"inline"})";
                                         c.answer_texts->push_back("beside");
                                         return R"({"doc":{"$text":0}})";
                                       }}};
  Router router(table, 1);
  for (bool takes : {true, false}) {
    // Each pass needs its own responder, since its promise can give out one future and take one
    // value.
    auto responder = std::make_shared<TextsResponder>(takes);
    auto answer = responder->future();
    fw::Invocation inv{"load", make_payload("{}"), "main", responder};
    ASSERT_TRUE(router.dispatch_command(inv));
    const auto [json, texts] = answer.get();
    if (takes) {
      EXPECT_EQ(json, R"({"doc":{"$text":0}})");
      EXPECT_EQ(texts, std::vector<std::string>{"beside"});
    } else {
      EXPECT_EQ(json, R"({"doc":"inline"})");
      EXPECT_TRUE(texts.empty());
    }
  }
}

// Both calls go to the same Router, whose count carries on from 1 to 2, so two failures of one
// kind can be told apart by their texts.
TEST(Router, TaskNumbersAreDistinct) {
  Router router(kProbeTable, 2);
  auto first = test::call(router, "task_panic", "{}");
  auto second = test::call(router, "task_panic", "{}");
  EXPECT_EQ(first.answer.text, "Load task failed: task 1 panicked with message \"boom\"");
  EXPECT_EQ(second.answer.text, "Load task failed: task 2 panicked with message \"boom\"");
}

// The file panels are shown from a pool worker; with no window system the
// failure escapes the body and is answered in its task kind's words.
TEST(CommandTable, PanelsWithoutAWindowSystemFailInTheirTaskKindsWords) {
  // With a null platform installed there is nothing to show a panel, so each picker fails before a
  // user could be involved.
  fw::install_platform(nullptr);
  Router router(command_table(), 1);
  const char* kinds[][2] = {
      {"pick_open_zorv_path", "Task failed"},
      {"pick_save_zorv_path", "Task failed"},
      {"pick_asset_folder", "Task failed"},
      {"pick_export_folder", "Dialog task failed"},
  };
  // The calls share one Router, so the expected number follows the position of the row, 1 to 4,
  // and not the command.
  int task = 0;
  for (const auto& [command, failed] : kinds) {
    auto d = test::call(router, command, "{}");
    ASSERT_TRUE(d.handled) << command;
    EXPECT_EQ(d.answer.answers, 1) << command;
    EXPECT_FALSE(d.answer.ok) << command;
    EXPECT_EQ(d.answer.text, fmt::format("{}: task {} panicked with message \"no window system is available for file "
                                         "dialogs\"",
                                         failed, ++task));
  }
}

TEST(CommandTable, NamesAreUniqueAndTasksNamed) {
  std::set<std::string_view> seen;
  for (const auto& spec : command_table()) {
    EXPECT_TRUE(seen.insert(spec.name).second) << "duplicate command " << spec.name;
    EXPECT_TRUE(spec.body) << spec.name;
  }
  // Asking for one known command keeps the test from passing on an empty table, where the loop
  // above would check nothing.
  EXPECT_TRUE(seen.count("get_app_info"));
}

}  // namespace
}  // namespace bx
