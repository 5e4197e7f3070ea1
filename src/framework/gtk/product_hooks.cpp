// The product build's side of the test hooks: none of them.
#include "framework/gtk/backend.h"

namespace bx::fw::gtk {

// Answers each test hook with a fixed or unchanged value, so that calling them changes nothing,
// and hands out the native file dialogs.
void test_hooks_start(const RunOptions&) {}
bool test_automation_requested() { return false; }
bool test_intercept_open(const std::string&) { return false; }
bool test_allows_history() { return false; }
void test_configure_settings(WebKitSettings*) {}
// False with the sink untouched leaves the call for its caller to handle.
bool test_command(Window&, const std::string&, const Payload&, std::unique_ptr<CallSink>&) { return false; }
std::string test_extensions_folder(std::string folder) { return folder; }
uint32_t test_channel_version(uint32_t version) { return version; }
void test_sandbox(WebKitWebContext*) {}
void test_record_channel(const BulkChannel&) {}
std::shared_ptr<FileDialogs> make_file_dialogs() { return make_native_file_dialogs(); }

}  // namespace bx::fw::gtk
