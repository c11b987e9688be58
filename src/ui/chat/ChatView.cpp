#include "ui/chat/ChatView.h"

#include "app/state/AppState.h"
#include "app/state/SelectorManager.h"
#include "engine/ChatViewModel.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "engine/SearchMatchScrollInfo.h"
#include "engine/SearchService.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "ui/chat/ChatEmptyStateView.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/ChatTopBar.h"
#include "ui/chat/DropHighlightView.h"
#include "ui/chat/FilePickerHelper.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/ScreenshotHelperView.h"
#include "ui/chat/TransparentScrollView.h"
#include "ui/design/Announcer.h"
#include "ui/design/Appearance.h"
#include "ui/design/ReadingOrderFocus.h"
#include "ui/design/Visibility.h"
#include "ui/message/MessageAttachmentStrip.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/MessageHeaderView.h"
#include "ui/message/MessageView.h"
#include "ui/message/search/ScrollProxy.h"
#include "ui/message/search/SearchMatchScroller.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int topPaddingWithButtons = 4;
constexpr int inputInset = 8;
constexpr int listTopPaddingUnderBar = 6;
constexpr int listTopPadding = 8;
}

ChatView::ChatView(ChatViewModel &viewModel, AppState &appState, ProviderConfigurationManager &providers,
                   PersonaManager &personas, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_appState(appState)
    , m_personas(personas)
    , m_topBar(new ChatTopBar(appState, personas, this))
    , m_messageList(new ChatMessageList(viewModel, appState.searchService(), personas))
    , m_emptyState(new ChatEmptyStateView(appState, providers, personas))
    , m_scrollView(nullptr)
    , m_inputView(new ChatInputView(viewModel, providers, this))
    , m_dropHighlight(new DropHighlightView(this))
    , m_scrollAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("chatView"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    // The scroll area measures its content when it takes it: it takes it empty, so that the rows and the
    // empty state are laid out once, when the window is shown.
    m_scrollView = new TransparentScrollView(content, this);
    contentLayout->addWidget(m_emptyState, 1);
    contentLayout->addWidget(m_messageList, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(m_scrollView, 1);
    auto *input = new QVBoxLayout;
    input->setContentsMargins(inputInset, 0, inputInset, inputInset);
    input->addWidget(m_inputView);
    column->addLayout(input);
    m_dropHighlight->hide();
    auto *screenshots = new ScreenshotHelperView(viewModel, appState.windowManager());
    connect(screenshots, &ScreenshotHelperView::inputFocusWanted, this,
            [this] { m_inputView->editor()->setFocus(Qt::OtherFocusReason); });
    m_inputView->setTopBanner(screenshots);

    m_scrollAnimation->setDuration(scrollMilliseconds);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    m_scrollAnimation->setStartValue(0.0);
    m_scrollAnimation->setEndValue(1.0);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        m_scrollView->verticalScrollBar()->setValue(qRound(m_scrollStart + (m_scrollTarget - m_scrollStart) * t));
    });
    // The user's own scrolling ends an animated one.
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::actionTriggered, m_scrollAnimation,
            &QVariantAnimation::stop);
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_holdEnd = false; });
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        QScrollBar *bar = m_scrollView->verticalScrollBar();
        if (!isScrollAnimating() && !m_scrollingToEnd && value != bar->maximum() - ChatMessageList::bottomPadding)
            m_holdEnd = false;
    });
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_holdEnd)
            QMetaObject::invokeMethod(this, [this] {
                if (m_holdEnd)
                    scrollToBottom(isScrollAnimating());
            }, Qt::QueuedConnection);
    });

    // The list has already caught up with the messages when this runs.
    connect(&viewModel, &ChatViewModel::messagesChanged, this, &ChatView::messagesChanged);
    connect(&viewModel, &ChatViewModel::messageUpdated, this, &ChatView::messagesChanged);
    connect(&viewModel, &ChatViewModel::isProcessingChanged, this, &ChatView::announceAnswer);
    connect(m_messageList, &ChatMessageList::focusLeft, this, [this] { m_inputView->editor()->setFocused(true); });
    connect(&viewModel, &ChatViewModel::messagePairPendingDeletionChanged, this, [this] {
        if (!m_viewModel.messagePairPendingDeletion().isEmpty())
            Announcer::announce(this, QStringLiteral("Marked for deletion: delete again to confirm, or press Escape "
                                                     "to keep it"));
    });
    connect(appState.searchService(), &SearchService::isSearchVisibleChanged, this, [this] { refreshTopBar(); });
    connect(&personas, &PersonaManager::selectedPersonaChanged, this, [this] { refreshTopBar(); });
    // A selector that opens takes the keyboard: the input's focus requests made for one closed a moment
    // before would take it back from under the new one.
    connect(appState.selectorManager(), &SelectorManager::isModelSelectorVisibleChanged, this, [this] {
        if (m_appState.selectorManager()->isModelSelectorVisible())
            m_inputView->dropFocusRequests();
    });
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, NotificationName::windowSettingsChanged,
                       [this](const Notification &) { readWindowSettings(); });
    center.addObserver(this, NotificationName::opacitySettingsChanged,
                       [this](const Notification &) { readOpacitySettings(); });
    center.addObserver(this, NotificationName::scrollToSearchMatch,
                       [this](const Notification &n) { handleSearchMatch(n); });

    setDropHandler([&viewModel](const QMimeData &data) { return FilePickerHelper::handleImageDrop(&data, viewModel); },
                   [](const QMimeData &data) { return FilePickerHelper::canHandleDrop(&data); });

    readWindowSettings();
    readOpacitySettings();
    m_messageCount = viewModel.messages().size();
    showList(!viewModel.messages().isEmpty());
    if (m_listShown)
        QMetaObject::invokeMethod(this, [this] { scrollToBottom(true); }, Qt::QueuedConnection);
    refreshTopBar(false);
}

QColor ChatView::tintColor() const
{
    QColor tint = Appearance::shared().isDark() ? QColor(Qt::black) : QColor(Qt::white);
    if (!m_disableFrostedGlass)
        tint.setAlphaF(0.3f);
    return tint;
}

void ChatView::setDropHandler(DropHandler handler, DropProbe probe)
{
    m_dropHandler = std::move(handler);
    m_dropProbe = std::move(probe);
    setAcceptDrops(bool(m_dropHandler));
}

void ChatView::readWindowSettings()
{
    const bool hideTrafficLights = UserDefaults::standard().boolValue(SettingsKeys::showTrafficLightButtons);
    const QMargins margins = layout()->contentsMargins();
    layout()->setContentsMargins(margins.left(), hideTrafficLights ? 0 : topPaddingWithButtons, margins.right(),
                                 margins.bottom());
}

void ChatView::readOpacitySettings()
{
    m_disableFrostedGlass = UserDefaults::standard().boolValue(SettingsKeys::disableFrostedGlass);
    update();
}

void ChatView::messagesChanged()
{
    const QList<Message> &messages = m_viewModel.messages();
    const bool wasShown = m_listShown;
    const bool countChanged = messages.size() != m_messageCount;
    m_messageCount = messages.size();
    showList(!messages.isEmpty());
    refreshTopBar();
    if (!m_listShown)
        return;
    if (!wasShown) {
        // The list has just come on screen.
        QMetaObject::invokeMethod(this, [this] { scrollToBottom(true); }, Qt::QueuedConnection);
        return;
    }
    if (countChanged && m_lastMessageId != messages.constLast().id) {
        m_lastMessageId = messages.constLast().id;
        scrollToBottom(true);
    } else if (!countChanged) {
        m_holdEnd = false; // streamed text never moves the list
    }
}

void ChatView::announceAnswer()
{
    const QList<Message> &messages = m_viewModel.messages();
    if (m_viewModel.isProcessing()) {
        if (!std::exchange(m_answering, true)) {
            m_beforeAnswer.clear();
            for (const Message &message : messages)
                m_beforeAnswer.insert(message.id);
        }
        return;
    }
    if (!std::exchange(m_answering, false))
        return;
    const QSet<QUuid> before = std::exchange(m_beforeAnswer, {});
    // A stopped answer without text is taken away again, with its question: nothing came.
    if (messages.isEmpty() || messages.constLast().role != MessageRole::Assistant
        || before.contains(messages.constLast().id))
        return;
    const Message &answer = messages.constLast();
    // A failed answer is its error; one the user stopped says so, since its text ends where it was cut.
    if (answer.error)
        Announcer::announce(this, answer.content);
    else if (answer.wasTruncated)
        Announcer::announce(this, MessageHeaderView::spokenAuthor(answer) + QStringLiteral(", stopped"));
    else
        Announcer::announce(this, MessageHeaderView::spokenAuthor(answer));
}

void ChatView::showList(bool list)
{
    m_listShown = list;
    m_messageList->setShown(list);
    Visibility::set(m_emptyState, !list);
}

void ChatView::refreshTopBar(bool animated)
{
    const bool search = m_appState.searchService()->isSearchVisible();
    const std::optional<Persona> persona = m_personas.selectedPersona();
    const bool shown = search || (persona && !m_viewModel.messages().isEmpty());
    m_topBar->present(shown, search, persona, animated);
    m_messageList->setTopPadding(shown ? listTopPaddingUnderBar : listTopPadding);
}

void ChatView::scrollToBottom(bool animated)
{
    m_holdEnd = true;
    const QScopedValueRollback scrolling(m_scrollingToEnd, true);
    scrollTo([this] {
        const QWidget *anchor = m_messageList->bottomAnchor();
        const int anchorBottom = anchor->mapTo(m_scrollView->widget(), QPoint(0, anchor->height())).y();
        return anchorBottom - m_scrollView->viewport()->height();
    }, animated);
}

void ChatView::scrollToMessage(const QUuid &messageId, qreal anchorY, bool animated)
{
    if (!m_messageList->row(messageId))
        return;
    scrollTo([this, messageId, anchorY] {
        const QWidget *row = m_messageList->row(messageId);
        if (!row)
            return m_scrollView->verticalScrollBar()->value();
        const int top = row->mapTo(m_scrollView->widget(), QPoint()).y();
        return qRound(top + anchorY * row->height() - anchorY * m_scrollView->viewport()->height());
    }, animated);
}

bool ChatView::isScrollAnimating() const
{
    return m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void ChatView::settleLayout()
{
    // Rows added or changed a moment ago get their geometry now, and the scroll range with them: the list,
    // then its container, then the scroll area each answer one layout request.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void ChatView::scrollTo(const std::function<int()> &target, bool animated)
{
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    m_scrollAnimation->stop();
    settleLayout();
    m_scrollTarget = std::clamp(target(), bar->minimum(), bar->maximum());
    if (!animated) {
        bar->setValue(m_scrollTarget);
        return;
    }
    m_scrollStart = bar->value();
    m_scrollAnimation->start();
}

void ChatView::handleSearchMatch(const Notification &notification)
{
    if (!m_listShown)
        return;
    // Where the match is laid out, when the row shows the text the match was found in.
    if (notification.object.metaType() == QMetaType::fromType<SearchMatchScrollInfo>()) {
        const auto info = notification.object.value<SearchMatchScrollInfo>();
        if (!info.useFallbackPositioning && revealRange(info.messageId, info.matchRange))
            return;
    }
    // The match's row is brought to the point the search picks, without animation.
    struct Proxy : ScrollProxy {
        ChatView &view;
        explicit Proxy(ChatView &view) : view(view) {}
        void scrollTo(const QUuid &id, const QPointF &anchor) override { view.scrollToMessage(id, anchor.y(), false); }
    } proxy(*this);
    SearchMatchScroller::handleScrollToSearchMatch(notification, proxy);
}

bool ChatView::revealRange(const QUuid &messageId, const TextRange &range)
{
    ChatMessageList::Row *row = m_messageList->row(messageId);
    if (!row || !row->content()->rangeRect(range))
        return false;
    scrollTo([this, messageId, range] {
        QScrollBar *bar = m_scrollView->verticalScrollBar();
        ChatMessageList::Row *row = m_messageList->row(messageId);
        const std::optional<QRect> rect = row ? row->content()->rangeRect(range) : std::nullopt;
        if (!rect)
            return bar->value();
        const int viewport = m_scrollView->viewport()->height();
        const QRect rowRect(row->mapTo(m_scrollView->widget(), QPoint()), row->size());
        // A message that fits is centred, as a whole; in a longer one the match is.
        if (rowRect.height() <= viewport)
            return rowRect.center().y() - viewport / 2;
        const QRect match = rect->translated(row->content()->mapTo(m_scrollView->widget(), QPoint()));
        return match.center().y() - viewport / 2;
    }, false);
    return true;
}

bool ChatView::event(QEvent *event)
{
    // The window passes activation on to its children before it gives the focus back, so the input
    // set here is the focus the window gets.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        focusInputUnlessTyping(event->type() == QEvent::Show);
    return QWidget::event(event);
}

bool ChatView::focusNextPrevChild(bool next)
{
    // Rows, the persona bar and the find bar come and go: top bar, messages, then the input bar.
    return ReadingOrderFocus::move(this, next) || QWidget::focusNextPrevChild(next);
}

void ChatView::focusInputUnlessTyping(bool shown)
{
    // A field (the find bar) keeps the keyboard. Coming back to the window (a menu's keyboard grab takes
    // the activation and gives it back when the menu closes), so does a text the user clicked into (a code
    // block or a message's text whose selection Ctrl+C is to copy) and the message being read. Buttons
    // reached with Tab give it up.
    const QWidget *current = window()->focusWidget();
    const bool keeps = current && (current->testAttribute(Qt::WA_InputMethodEnabled)
                                   || (!shown && (current->focusPolicy() & Qt::ClickFocus))
                                   || (!shown && qobject_cast<const MessageView *>(current)));
    if (keeps && current != m_inputView->editor() && current->isVisible())
        return;
    m_inputView->editor()->setFocused(true);
}

void ChatView::setBackdrop(std::function<QColor()> backdrop)
{
    m_backdrop = std::move(backdrop);
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop));
    update();
}

void ChatView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!m_backdrop) {
        painter.fillRect(rect(), tintColor());
        return;
    }
    // The backdrop painted and the tint laid over it, as on the window's opaque surface, in one pixel
    // (again only when either changes; the chat is painted with every streamed piece of an answer), then
    // one opaque fill: blending the whole area would cost a pass over every pixel.
    const std::pair<QRgb, QRgb> layers{m_backdrop().rgba(), tintColor().rgba()};
    if (layers != m_composedFrom) {
        QImage pixel(1, 1, QImage::Format_RGB32);
        QPainter composer(&pixel);
        composer.setCompositionMode(QPainter::CompositionMode_Source);
        composer.fillRect(pixel.rect(), QColor::fromRgba(layers.first));
        composer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        composer.fillRect(pixel.rect(), QColor::fromRgba(layers.second));
        composer.end();
        m_composedFrom = layers;
        m_composed = pixel.pixelColor(0, 0);
    }
    painter.fillRect(event->rect(), m_composed);
}

void ChatView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_dropHighlight->setGeometry(rect());
}

void ChatView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_viewModel.isInDeletionConfirmationMode()) {
        m_viewModel.exitDeletionMode();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier && m_personas.selectedPersona()) {
        m_personas.setSelectedPersona(std::nullopt);
        m_personas.saveSelectedPersona();
        event->accept();
        return;
    }
    event->ignore();
}

void ChatView::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    m_dropHighlight->setVisible(targeted);
    if (targeted)
        m_dropHighlight->raise();
}

void ChatView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_dropHandler || (m_dropProbe && !m_dropProbe(*event->mimeData())))
        return event->ignore();
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ChatView::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void ChatView::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTargeted(false);
}

void ChatView::dropEvent(QDropEvent *event)
{
    setDropTargeted(false);
    if (m_dropHandler && event->mimeData() && m_dropHandler(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}
