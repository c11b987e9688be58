#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

struct _GCancellable;
struct LibSecret;

// Items of the schema "llc.brask.Kivo.APIKey" in the default collection of the Secret Service,
// keyed by the string attributes "service" and "account". Calls are synchronous and may block on
// D-Bus: run them off the GUI thread (a Cancellation installed on that thread ends them early).
class SecretStore {
public:
    // Why a call failed, as far as it tells.
    enum class Failure {
        None,
        ServiceUnavailable, // no Secret Service on the session bus
        NoSessionBus,       // no D-Bus session bus to ask
        TimedOut,           // the service did not answer, or the call was cancelled
        Other,
    };

    // Outcome of one call: ok, or failed with the error code the Secret Service layer reported.
    struct Status {
        bool ok = true;
        int code = 0;
        Failure failure = Failure::None;
    };
    struct Lookup {
        Status status;
        std::optional<QByteArray> secret; // empty when there is no item
    };

    // Ends the calls of the thread it is installed on; cancel() may be called from any thread.
    class Cancellation {
    public:
        Cancellation();
        ~Cancellation();
        Cancellation(const Cancellation &) = delete;
        Cancellation &operator=(const Cancellation &) = delete;

        void cancel();

        // While a Scope lives, the calls of its thread use the cancellation.
        class Scope {
        public:
            explicit Scope(Cancellation &cancellation);
            ~Scope();
            Scope(const Scope &) = delete;
            Scope &operator=(const Scope &) = delete;
        };

    private:
        friend class SecretStore;
        // The GCancellable for the calls, made when the first call needs it.
        _GCancellable *cancellable(const LibSecret &api);

        mutable std::mutex m_mutex;
        bool m_cancelled = false;
        _GCancellable *m_cancellable = nullptr;
    };

    explicit SecretStore(const QString &service);

    // Creates the item, or replaces the secret of the item with the same attributes.
    Status store(const QString &account, const QByteArray &secret) const;
    Lookup lookup(const QString &account) const;
    // Removes every item of the account; none at all is not a failure.
    Status clear(const QString &account) const;

    // Test seam: tests find the stored items by this schema, as secret-tool does.
    static QString schemaName();

private:
    // The cancellation installed on this thread, if any.
    static _GCancellable *currentCancellable(const LibSecret &api);

    QString m_service;
};
