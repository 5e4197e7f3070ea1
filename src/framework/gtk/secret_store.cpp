/*
 * Reads, writes and removes secrets through libsecret's asynchronous calls, made synchronous for
 * the caller. The constructor connects and keeps the service in Impl; get, set and remove each
 * start a call on it, block in AsyncCall::wait and pass the result to the matching finish
 * function. An AsyncCall must exist before its call is started and outlive the callback. Failures
 * and timeouts become SecretStoreError, of kind init while connecting and access afterwards.
 */
#include "framework/gtk/secret_store.h"

#include <libsecret/secret.h>

#include <memory>

#include "common/text.h"

namespace bx::fw::gtk {
namespace {

const SecretSchema* schema() {
  // Items are matched by the two attributes alone, as the flag leaves the schema name out of the
  // search. The entry with a null name ends the attribute list.
  static const SecretSchema s = {
      "org.brindlex.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Runs one asynchronous libsecret call on a private main context and waits
// for it, cancelling it when the deadline passes.
class AsyncCall {
 public:
  explicit AsyncCall(std::chrono::milliseconds timeout) : timeout_(timeout) {
    ctx_ = g_main_context_new();
    // Pushed before the call starts, because GIO delivers a callback to the context that was the
    // thread's default at that moment. Otherwise it would go to a context that wait() does not
    // run.
    g_main_context_push_thread_default(ctx_);
    cancellable_ = g_cancellable_new();
  }
  ~AsyncCall() {
    if (result_) g_object_unref(result_);
    g_object_unref(cancellable_);
    g_main_context_pop_thread_default(ctx_);
    g_main_context_unref(ctx_);
  }
  GCancellable* cancellable() const { return cancellable_; }
  static void on_ready(GObject*, GAsyncResult* res, gpointer self) {
    static_cast<AsyncCall*>(self)->result_ = G_ASYNC_RESULT(g_object_ref(res));
  }
  // Runs the private context until on_ready has stored a result. The timer only cancels the call;
  // a cancelled call still completes through on_ready, so the loop ends with a result and no
  // callback is left to reach a destroyed object.
  GAsyncResult* wait() {
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout_.count()));
    g_source_set_callback(
        timer,
        [](gpointer c) -> gboolean {
          g_cancellable_cancel(static_cast<GCancellable*>(c));
          return G_SOURCE_REMOVE;
        },
        cancellable_, nullptr);
    g_source_attach(timer, ctx_);
    while (!result_) g_main_context_iteration(ctx_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    // Also true when the answer and the deadline arrive together; get, set and remove then report
    // a timeout, while the constructor keeps a connection it did obtain.
    timed_out_ = g_cancellable_is_cancelled(cancellable_);
    return result_;
  }
  bool timed_out() const { return timed_out_; }

 private:
  std::chrono::milliseconds timeout_;
  GMainContext* ctx_;
  GCancellable* cancellable_;
  GAsyncResult* result_ = nullptr;
  bool timed_out_ = false;
};

void check_size(std::string_view text, SecretStoreError::Kind kind, const char* what) {
  if (text.size() > kSecretTextLimit)
    throw SecretStoreError(kind, std::string(what) + " is longer than " + std::to_string(kSecretTextLimit) + " bytes");
}

std::string describe(const GError* err, bool timed_out) {
  if (timed_out) return "the Secret Service did not answer in time";
  return err && err->message ? err->message : "unknown error";
}

GHashTable* attributes(const std::string& service, const std::string& account) {
  return secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
}

}  // namespace

struct SecretEntry::Impl {
  std::string service, account;
  std::chrono::milliseconds timeout;
  SecretService* svc = nullptr;
  ~Impl() {
    if (svc) g_object_unref(svc);
  }
};

SecretEntry::SecretEntry(std::string service, std::string account, std::chrono::milliseconds timeout) {
  check_size(account, SecretStoreError::Kind::init, "the account");
  impl_ = new Impl{std::move(service), std::move(account), timeout};
  AsyncCall call(timeout);
  secret_service_get(SECRET_SERVICE_OPEN_SESSION, call.cancellable(), &AsyncCall::on_ready, &call);
  GError* raw = nullptr;
  impl_->svc = secret_service_get_finish(call.wait(), &raw);
  ErrorPtr err(raw);
  if (!impl_->svc) {
    std::string what = describe(err.get(), call.timed_out());
    // The destructor does not run when the constructor throws, so impl_ is freed here.
    delete impl_;
    throw SecretStoreError(SecretStoreError::Kind::init, what);
  }
}

SecretEntry::~SecretEntry() { delete impl_; }

std::optional<std::string> SecretEntry::get() const {
  AsyncCall call(impl_->timeout);
  GHashTable* attrs = attributes(impl_->service, impl_->account);
  secret_service_lookup(impl_->svc, schema(), attrs, call.cancellable(), &AsyncCall::on_ready, &call);
  g_hash_table_unref(attrs);
  GError* raw = nullptr;
  SecretValue* value = secret_service_lookup_finish(impl_->svc, call.wait(), &raw);
  ErrorPtr err(raw);
  // Comes before the null check, because a failed lookup also gives null; null without an error
  // means no item.
  if (err || call.timed_out())
    throw SecretStoreError(SecretStoreError::Kind::access, describe(err.get(), call.timed_out()));
  if (!value) return std::nullopt;
  gsize len = 0;
  const gchar* bytes = secret_value_get(value, &len);
  // Copied by length, so a NUL inside is kept, and before the unref, which may free the bytes.
  std::string out(bytes, len);
  secret_value_unref(value);
  // Not g_utf8_validate, which refuses a NUL: a secret may hold any text.
  if (!valid_utf8(out)) throw SecretStoreError(SecretStoreError::Kind::access, "the stored secret is not valid UTF-8");
  return out;
}

void SecretEntry::set(std::string_view secret) const {
  check_size(secret, SecretStoreError::Kind::access, "the secret");
  AsyncCall call(impl_->timeout);
  GHashTable* attrs = attributes(impl_->service, impl_->account);
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  // Display text only: service "app" and account "main" give "app: main". Lookups go by the
  // attributes instead.
  std::string label = impl_->service + ": " + impl_->account;
  secret_service_store(impl_->svc, schema(), attrs, SECRET_COLLECTION_DEFAULT, label.c_str(), value, call.cancellable(),
                       &AsyncCall::on_ready, &call);
  secret_value_unref(value);
  g_hash_table_unref(attrs);
  GError* raw = nullptr;
  gboolean ok = secret_service_store_finish(impl_->svc, call.wait(), &raw);
  ErrorPtr err(raw);
  if (!ok || err || call.timed_out())
    throw SecretStoreError(SecretStoreError::Kind::access, describe(err.get(), call.timed_out()));
}

bool SecretEntry::remove() const {
  AsyncCall call(impl_->timeout);
  GHashTable* attrs = attributes(impl_->service, impl_->account);
  secret_service_clear(impl_->svc, schema(), attrs, call.cancellable(), &AsyncCall::on_ready, &call);
  g_hash_table_unref(attrs);
  GError* raw = nullptr;
  gboolean removed = secret_service_clear_finish(impl_->svc, call.wait(), &raw);
  ErrorPtr err(raw);
  // False from the finish call means either a failure or nothing removed, so the error is ruled
  // out first.
  if (err || call.timed_out())
    throw SecretStoreError(SecretStoreError::Kind::access, describe(err.get(), call.timed_out()));
  return removed;
}

}  // namespace bx::fw::gtk
