#include "ui/chat/ContentView.h"

#include "app/AppState.h"
#include "ui/message/SearchBar.h"
#include "ui/selector/ModelSelector.h"

#include <QLabel>
#include <QVBoxLayout>

ContentView::ContentView(AppState &appState, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SearchBar(appState, this));
    auto *chat = new QLabel(QStringLiteral("Start a conversation"), this);
    chat->setObjectName(QStringLiteral("chatPlaceholder"));
    chat->setAlignment(Qt::AlignCenter);
    layout->addWidget(chat, 1);
    layout->addWidget(new ModelSelector(*appState.selectorManager(), this));
}
