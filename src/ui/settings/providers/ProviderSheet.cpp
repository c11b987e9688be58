#include "ui/settings/providers/ProviderSheet.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/ProminentButton.h"
#include "ui/design/ReadingOrderFocus.h"
#include "ui/design/ScreenFit.h"
#include "ui/settings/SheetHeaderView.h"
#include "ui/settings/SheetScrollArea.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/SecretRedaction.h"

#include <QEvent>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

ProviderSheet::ProviderSheet(const QString &title, const QString &saveTitle, QWidget *parent)
    : QDialog(parent)
    , m_header(new SheetHeaderView(title, contentPadding))
    , m_form(new QVBoxLayout)
    , m_testerSlot(new QWidget)
    , m_saveButton(new ProminentButton(saveTitle))
{
    setWindowTitle(title);
    connect(m_header, &SheetHeaderView::closeRequested, this, [this] { reject(); });
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    // The user does not resize a sheet, as sheets go; it takes the height of its form itself. (A window the
    // user can resize gets a resize handle along its bottom edge from some window managers, which looks
    // like a cut-off widget.)
    setFixedSize(initialSize);

    auto *testerLayout = new QVBoxLayout(m_testerSlot);
    testerLayout->setContentsMargins(0, 0, 0, 0);
    m_testerSlot->hide();
    // The confirming button stays in view under the scrolling form, whatever the form's length.
    m_saveRow = new QWidget;
    auto *saveRow = new QVBoxLayout(m_saveRow);
    saveRow->setContentsMargins(contentPadding, 16, contentPadding, contentPadding);
    saveRow->addWidget(m_saveButton);
    m_saveButton->setEnabled(false);
    m_saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_saveButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (canSave())
            save();
    });

    m_formWidget = new QWidget;
    QWidget *formWidget = m_formWidget;
    auto *formLayout = new QVBoxLayout(formWidget);
    formLayout->setContentsMargins(contentPadding, 24, contentPadding, 8);
    formLayout->setSpacing(int(DesignSystem::Spacing::xl));
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setSpacing(int(DesignSystem::Spacing::xl));
    formLayout->addLayout(m_form);
    formLayout->addWidget(m_testerSlot);
    formLayout->addStretch();

    m_scrollArea = SheetScrollArea::wrap(formWidget);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_scrollArea, 1);
    layout->addWidget(m_saveRow);
    // Sections that come and go (the tester, the custom fields, model rows) change what the form asks for.
    formWidget->installEventFilter(this);
}

void ProviderSheet::setVisible(bool visible)
{
    // Its height before it is placed: a dialog is placed over its parent (within the screen) as it is shown.
    if (visible && !isVisible())
        fitToForm();
    QDialog::setVisible(visible);
}

bool ProviderSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_formWidget && event->type() == QEvent::LayoutRequest && !m_fitDue) {
        m_fitDue = true;
        QMetaObject::invokeMethod(this, [this] {
            m_fitDue = false;
            fitToForm();
        }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void ProviderSheet::fitToForm()
{
    ensurePolished();
    const QScreen *screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), initialSize);
    // The window manager's frame (its title bar) takes its part of the screen too.
    const int frame = isVisible() ? std::max(frameGeometry().height() - height(), 0) : 0;
    const int width = initialSize.width();
    QLayout *form = m_formWidget->layout();
    const int formHeight =
        form->hasHeightForWidth() ? form->totalHeightForWidth(width) : form->totalSizeHint().height();
    const int wanted = m_header->sizeHint().height() + formHeight + m_saveRow->sizeHint().height();
    const int height = std::max(initialSize.height(), std::min(wanted, area.height() - frame));
    if (height != this->height())
        setFixedSize(width, height);
    if (!isVisible())
        return;
    // Grown past the bottom of the screen: up, as far as needed.
    const QRect outer = frameGeometry();
    if (outer.bottom() > area.bottom())
        move(pos().x(), ScreenFit::topLeftWithin(outer, area).y());
}

bool ProviderSheet::focusNextPrevChild(bool next)
{
    // The sections, the tester and the model rows are placed after the frame: Tab follows the form as it reads.
    return ReadingOrderFocus::move(this, next) || QDialog::focusNextPrevChild(next);
}

ApiConnectionTester *ProviderSheet::tester() const
{
    return m_tester;
}

QMessageBox *ProviderSheet::errorAlert() const
{
    return m_errorAlert;
}

void ProviderSheet::submit()
{
    if (canSave() && !m_saving)
        save();
}

void ProviderSheet::addSection(QWidget *section)
{
    m_form->addWidget(section);
}

void ProviderSheet::placeTester(bool placed, const QString &apiKey, const QString &baseURL, const QString &model)
{
    if (!placed) {
        // A test still running ends unseen: the tester is gone, its request is not.
        delete m_tester;
        m_testerSlot->hide();
        return;
    }
    if (!m_tester) {
        m_tester = new ApiConnectionTester;
        m_testerSlot->layout()->addWidget(m_tester);
    }
    m_tester->setInputs(apiKey, baseURL, model);
    m_testerSlot->show();
}

void ProviderSheet::setSaveEnabled(bool enabled)
{
    m_saveAllowed = enabled;
    m_saveButton->setEnabled(enabled && !m_saving);
}

void ProviderSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_saveButton->setEnabled(m_saveAllowed && !m_saving);
}

std::function<void(const std::optional<QString> &)> ProviderSheet::saveCompletion(const QString &prefix,
                                                                                   const QString &key)
{
    setSaving(true);
    return [this, prefix, key](const std::optional<QString> &failure) {
        setSaving(false);
        if (failure) {
            showError(prefix + SecretRedaction::redacted(*failure, key));
            return;
        }
        accept();
    };
}

void ProviderSheet::showError(const QString &message)
{
    delete m_errorAlert;
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), QString(), QMessageBox::Ok, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_errorAlert = alert;
    alert->open();
}
