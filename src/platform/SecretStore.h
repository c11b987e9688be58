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
//
// Kivo makes the calls in its keyring helper ("kivo-keyring" beside the executable), a process started by
// the first call that serves the calls that follow and ends once none has come for a few seconds:
// libsecret brings GIO, GObject and libgcrypt and keeps a D-Bus connection with a thread of its own, about
// 4 MB that a process keeps resident for good once a key has been read. Where the helper is missing the
// calls are made in this process.
class SecretStore {
public:
    // Where the calls are made: through the helper, or here (the helper's own calls).
    enum class Where { Helper, ThisProcess };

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
        // The GCancellable for the calls made here, made when the first call needs it.
        _GCancellable *cancellable(const LibSecret &api);
        // Readable once cancelled: a call waiting for the helper wakes on it. Made when first needed.
        int wakeDescriptor();

        mutable std::mutex m_mutex;
        bool m_cancelled = false;
        _GCancellable *m_cancellable = nullptr;
        int m_wakeDescriptor = -1;
    };

    explicit SecretStore(const QString &service, Where where = Where::Helper);

    // Creates the item, or replaces the secret of the item with the same attributes.
    Status store(const QString &account, const QByteArray &secret) const;
    Lookup lookup(const QString &account) const;
    // Removes every item of the account; none at all is not a failure.
    Status clear(const QString &account) const;

    // Test seam: tests find the stored items by this schema, as secret-tool does.
    static QString schemaName();
    // The helper's path: the running executable's folder.
    static QString helperPath();

private:
    // The cancellation installed on this thread, if any.
    static _GCancellable *currentCancellable(const LibSecret &api);

    // The call made by the helper; nothing when the helper could not be started.
    std::optional<Lookup> askHelper(int operation, const QString &account, const QByteArray &secret) const;
    Status storeHere(const QString &account, const QByteArray &secret) const;
    Lookup lookupHere(const QString &account) const;
    Status clearHere(const QString &account) const;

    QString m_service;
    Where m_where;
};
