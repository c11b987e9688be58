/*
 * Keeps the global hot keys. A fixed table lists their names, labels, default keys and actions;
 * the user defaults store each one's shortcut, and a KeyGrabber grabs it on the display. Every
 * change to a stored shortcut, and every suspend or resume, reruns regrab, which records an
 * availability per name and signals it. Key releases come back from the grabber by table index and
 * run the handlers registered for that name. A held registry opens its display connection only on
 * the resume that ends the hold.
 */
#include "app/state/HotKeyRegistry.h"

#include "engine/UserDefaults.h"
#include "platform/KeyGrabber.h"
#include "platform/Log.h"

#include <QPointer>

KIVO_LOGGING_CATEGORY(lcHotKeys, HotKeyRegistry)

struct HotKeyRegistry::Entry {
    QString name;
    QPointer<QObject> context;
    std::function<void()> handler;
};

namespace {

QKeySequence keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

constexpr Qt::KeyboardModifiers controlOption = Qt::ControlModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers controlCommand = Qt::ControlModifier | Qt::MetaModifier;
constexpr Qt::KeyboardModifiers shiftCommand = Qt::ShiftModifier | Qt::MetaModifier;

// A linear search of the table that returns -1 for an unknown name. The index is also the id given
// to the grabber and reported back on release.
int indexOf(const QString &name)
{
    const QList<HotKeyName> &all = HotKeyRegistry::names();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).name == name)
            return int(i);
    }
    return -1;
}

} // namespace

const QList<HotKeyName> &HotKeyRegistry::names()
{
    using Action = HotKeyAction;
    using Edge = WindowPositioningService::WindowPosition;
    // Built once on first use. Each entry's position is its grab id.
    static const QList<HotKeyName> all = {
        {QStringLiteral("toggleApp"), QStringLiteral("Toggle App:"), std::nullopt,
         keys(controlOption | Qt::Key_Space), Action::ToggleApp},
        {QStringLiteral("captureSelectedText"), QStringLiteral("Capture Text:"), std::nullopt,
         keys(controlOption | Qt::Key_C), Action::CaptureSelectedText},
        {QStringLiteral("captureWindow"), QStringLiteral("Capture Window:"), keys(shiftCommand | Qt::Key_W),
         keys(controlOption | Qt::Key_W), Action::CaptureWindow},
        {QStringLiteral("captureInteractive"), QStringLiteral("Capture Area:"), keys(shiftCommand | Qt::Key_S),
         keys(controlOption | Qt::Key_S), Action::CaptureInteractive},
        {QStringLiteral("captureFullScreen"), QStringLiteral("Capture Full Screen:"),
         keys(controlOption | Qt::Key_F), keys(controlOption | Qt::Key_F), Action::CaptureFullScreen},
        {QStringLiteral("moveWindowLeft"), QStringLiteral("Move Window Left:"), keys(controlCommand | Qt::Key_Left),
         keys(controlCommand | Qt::Key_Left), Action::SnapWindow, Edge::Left},
        {QStringLiteral("moveWindowRight"), QStringLiteral("Move Window Right:"),
         keys(controlCommand | Qt::Key_Right), keys(controlCommand | Qt::Key_Right), Action::SnapWindow, Edge::Right},
        {QStringLiteral("moveWindowTop"), QStringLiteral("Move Window Top:"), keys(controlCommand | Qt::Key_Up),
         keys(controlCommand | Qt::Key_Up), Action::SnapWindow, Edge::Top},
        {QStringLiteral("moveWindowBottom"), QStringLiteral("Move Window Bottom:"),
         keys(controlCommand | Qt::Key_Down), keys(controlCommand | Qt::Key_Down), Action::SnapWindow, Edge::Bottom},
    };
    return all;
}

std::optional<HotKeyName> HotKeyRegistry::name(const QString &name)
{
    const int index = indexOf(name);
    if (index < 0)
        return std::nullopt;
    return names().at(index);
}

QString HotKeyRegistry::settingsKey(const QString &name)
{
    // For example, toggleApp is stored under KeyboardShortcuts_toggleApp. The listener in grabAll
    // compares changed keys against these names.
    return QStringLiteral("KeyboardShortcuts_") + name;
}

// Held starts the count at one, so the registry stays suspended until one resume(), and that
// resume also connects to the display.
HotKeyRegistry::HotKeyRegistry(UserDefaults &defaults, QObject *parent, bool held)
    : QObject(parent)
    , m_defaults(defaults)
    , m_suspendCount(held ? 1 : 0)
    , m_connectOnResume(held)
{
    // Held, it connects to the display only when resumed: the start opens no X connection for it.
    if (!held)
        setGrabber(KeyGrabber::createForDisplay());
    // When held there is no grabber yet, so every name is marked Suspended instead of being
    // grabbed.
    grabAll();
}

// Uses the grabber it is given, which may be null, instead of connecting to the display itself.
HotKeyRegistry::HotKeyRegistry(UserDefaults &defaults, std::unique_ptr<KeyGrabber> grabber, QObject *parent,
                               bool held)
    : QObject(parent)
    , m_defaults(defaults)
    , m_suspendCount(held ? 1 : 0)
{
    setGrabber(std::move(grabber));
    grabAll();
}

void HotKeyRegistry::setGrabber(std::unique_ptr<KeyGrabber> grabber)
{
    m_grabber = std::move(grabber);
    // Only a present grabber is connected. With a null one, every later regrab reports NoX11 or
    // Suspended.
    if (m_grabber) {
        connect(m_grabber.get(), &KeyGrabber::released, this, &HotKeyRegistry::onReleased);
    } else {
        qCWarning(lcHotKeys) << "No X11 display: global hot keys and selected-text capture need X11 and are off"
                                " in this session";
    }
}

void HotKeyRegistry::grabAll()
{
    for (const HotKeyName &hotKey : names()) {
        // The default is written before the grab, so regrab finds a stored shortcut on first
        // start.
        ensureDeclaredDefault(hotKey.name);
        regrab(hotKey.name);
    }
    // Connected after the first pass, so the defaults written there do not reach it. After that,
    // any write to a hot key's settings key, whether from setShortcut, clearShortcut or elsewhere,
    // regrabs that key and emits shortcutChanged.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        for (const HotKeyName &hotKey : names()) {
            if (settingsKey(hotKey.name) == key) {
                regrab(hotKey.name);
                Q_EMIT shortcutChanged(hotKey.name);
            }
        }
    });
}

HotKeyRegistry::~HotKeyRegistry() = default;

void HotKeyRegistry::ensureDeclaredDefault(const QString &name) const
{
    const std::optional<HotKeyName> hotKey = HotKeyRegistry::name(name);
    // Writes only for a known name that has a declared default and no stored value at all. The
    // empty string that clearShortcut stores counts as present, so a cleared shortcut stays
    // cleared on the next start.
    if (!hotKey || !hotKey->declaredDefault || m_defaults.contains(settingsKey(name)))
        return;
    m_defaults.setString(settingsKey(name), hotKey->declaredDefault->toString(QKeySequence::PortableText));
}

std::optional<QKeySequence> HotKeyRegistry::shortcut(const QString &name) const
{
    const std::optional<QString> stored = m_defaults.string(settingsKey(name));
    // Missing, empty or unparsable text all mean there is no shortcut.
    if (!stored || stored->isEmpty())
        return std::nullopt;
    const QKeySequence sequence = QKeySequence::fromString(*stored, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return std::nullopt;
    return sequence;
}

void HotKeyRegistry::setShortcut(const QString &name, const QKeySequence &shortcut)
{
    // Unknown names are ignored, so no stray settings key is written.
    if (indexOf(name) < 0)
        return;
    if (shortcut.isEmpty()) {
        clearShortcut(name);
        return;
    }
    // The change signal of the settings grabs it and tells the listeners.
    m_defaults.setString(settingsKey(name), shortcut.toString(QKeySequence::PortableText));
}

void HotKeyRegistry::clearShortcut(const QString &name)
{
    if (indexOf(name) < 0)
        return;
    // Stores an empty string rather than removing the key, so ensureDeclaredDefault does not bring
    // the default back.
    m_defaults.setString(settingsKey(name), QString());
}

bool HotKeyRegistry::standsAlone(Qt::Key key)
{
    // F1 to F35 and the media and volume keys may be grabbed without a modifier, since they do not
    // type text.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    switch (key) {
    case Qt::Key_VolumeDown:
    case Qt::Key_VolumeMute:
    case Qt::Key_VolumeUp:
    case Qt::Key_MicMute:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaStop:
    case Qt::Key_MediaPrevious:
    case Qt::Key_MediaNext:
    case Qt::Key_MediaRecord:
        return true;
    default:
        return false;
    }
}

std::optional<HotKeyName> HotKeyRegistry::nameUsing(QKeyCombination combination, const QString &except) const
{
    for (const HotKeyName &hotKey : names()) {
        if (hotKey.name == except)
            continue;
        const std::optional<QKeySequence> sequence = shortcut(hotKey.name);
        // Only single-key sequences can clash, since only those are ever grabbed. The except name
        // lets the hot key being edited ignore its own current shortcut.
        if (sequence && sequence->count() == 1 && (*sequence)[0] == combination)
            return hotKey;
    }
    return std::nullopt;
}

QString HotKeyRegistry::refusalText(const QString &name, QKeyCombination combination) const
{
    constexpr Qt::KeyboardModifiers needed = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Shift does not count as a modifier here. Shift+A is refused, while Ctrl+Shift+A or a bare F5
    // passes this check.
    if (!(combination.keyboardModifiers() & needed) && !standsAlone(combination.key()))
        return tr("A global shortcut needs Ctrl, Alt or Super: a key alone could no longer be typed in any "
                  "application.");
    if (const std::optional<HotKeyName> other = nameUsing(combination, name)) {
        QString label = other->label;
        // Labels end in a colon, so "Capture Area:" appears as "Capture Area" in the message.
        if (label.endsWith(u':'))
            label.chop(1);
        return tr("\u201c%1\u201d already uses this shortcut.").arg(label);
    }
    return {};
}

HotKeyRegistry::Availability HotKeyRegistry::availability(const QString &name) const
{
    // A name that regrab has not reached yet falls back to NoShortcut, or to NoX11 when there is
    // no grabber and none will be made on resume.
    return m_availability.value(name, isGlobalAvailable() ? Availability::NoShortcut : Availability::NoX11);
}

QString HotKeyRegistry::availabilityText(const QString &name) const
{
    switch (availability(name)) {
    case Availability::Active:
        return {};
    case Availability::NoShortcut:
        return tr("No shortcut is set.");
    case Availability::Refused:
        return tr("Another program already uses this shortcut.");
    case Availability::Unsupported:
        return tr("This shortcut cannot be used on this keyboard.");
    case Availability::Suspended:
        return tr("Shortcuts are paused while a new one is recorded.");
    case Availability::NoX11:
        return tr("Global shortcuts need an X11 session.");
    }
    return {};
}

bool HotKeyRegistry::isGlobalAvailable() const
{
    // True while a held registry still waits to connect, so it is not reported as lacking X11
    // before it has tried.
    return m_grabber != nullptr || m_connectOnResume;
}

void HotKeyRegistry::addKeyUpHandler(const QString &name, QObject *context, std::function<void()> handler)
{
    // Kept in order of registration. Several handlers may share a name, and each of them runs.
    m_handlers.push_back(std::make_unique<Entry>(Entry{name, context, std::move(handler)}));
}

void HotKeyRegistry::suspend()
{
    // Counts nested suspends. Only the first one ungrabs everything and signals.
    if (m_suspendCount++ > 0)
        return;
    for (const HotKeyName &hotKey : names())
        regrab(hotKey.name);
    Q_EMIT suspendedChanged();
}

void HotKeyRegistry::resume()
{
    // A resume at zero is ignored, and only the one that brings the count back to zero regrabs.
    // Example: suspend, suspend, resume leaves the count at 1 and the keys ungrabbed.
    if (m_suspendCount == 0 || --m_suspendCount > 0)
        return;
    // The deferred display connection is made here, once. If it fails, setGrabber warns and every
    // name becomes NoX11.
    if (m_connectOnResume) {
        m_connectOnResume = false;
        setGrabber(KeyGrabber::createForDisplay());
    }
    for (const HotKeyName &hotKey : names())
        regrab(hotKey.name);
    Q_EMIT suspendedChanged();
}

bool HotKeyRegistry::isSuspended() const
{
    return m_suspendCount > 0;
}

void HotKeyRegistry::regrab(const QString &name)
{
    const int id = indexOf(name);
    // The checks run in order: no grabber, no shortcut, suspended, multi-key. An earlier case
    // wins, so a suspended name with no shortcut shows NoShortcut.
    if (!m_grabber) {
        setAvailability(name, m_connectOnResume ? Availability::Suspended : Availability::NoX11);
        return;
    }
    const std::optional<QKeySequence> sequence = shortcut(name);
    if (!sequence) {
        m_grabber->ungrab(id);
        setAvailability(name, Availability::NoShortcut);
        return;
    }
    if (isSuspended()) {
        m_grabber->ungrab(id);
        setAvailability(name, Availability::Suspended);
        return;
    }
    // Only one-combination sequences can be grabbed, so a sequence like Ctrl+K, Ctrl+C is marked
    // Unsupported.
    if (sequence->count() != 1) {
        m_grabber->ungrab(id);
        setAvailability(name, Availability::Unsupported);
        return;
    }
    const QString text = sequence->toString(QKeySequence::PortableText);
    switch (m_grabber->grab(id, (*sequence)[0])) {
    case KeyGrabber::Result::Grabbed:
        setAvailability(name, Availability::Active);
        break;
    case KeyGrabber::Result::Refused:
        qCWarning(lcHotKeys).noquote() << "Hot key" << name << "(" + text + ")"
                                       << "is held by another program; it stays off";
        setAvailability(name, Availability::Refused);
        break;
    case KeyGrabber::Result::Unsupported:
        qCWarning(lcHotKeys).noquote() << "Hot key" << name << "(" + text + ")"
                                       << "has no key on this keyboard; it stays off";
        setAvailability(name, Availability::Unsupported);
        break;
    }
}

void HotKeyRegistry::setAvailability(const QString &name, Availability availability)
{
    // Emits only when a name's state actually changes.
    const auto it = m_availability.constFind(name);
    if (it != m_availability.constEnd() && *it == availability)
        return;
    m_availability.insert(name, availability);
    Q_EMIT availabilityChanged(name);
}

void HotKeyRegistry::onReleased(int id)
{
    // Ignores ids outside the table, and ignores every release while suspended.
    if (id < 0 || id >= names().size() || isSuspended())
        return;
    const QString name = names().at(id).name;
    // A handler may add handlers: run the ones present now.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> toRun;
    for (const std::unique_ptr<Entry> &entry : m_handlers) {
        if (entry->name == name && entry->context)
            toRun.append({entry->context, entry->handler});
    }
    // Each context is checked again just before its handler runs, since an earlier handler may
    // have destroyed it.
    for (const auto &[context, handler] : toRun) {
        if (context)
            handler();
    }
}
