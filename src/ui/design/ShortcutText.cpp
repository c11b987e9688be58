#include "ui/design/ShortcutText.h"

#include <QStringList>

QString ShortcutText::of(const QKeySequence &sequence)
{
    QStringList combinations;
    for (int i = 0; i < sequence.count(); ++i) {
        const QKeyCombination combination = sequence[i];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        // Qt names Meta first of the modifiers: Super takes its place, the rest is Qt's own text.
        const QString rest = QKeySequence(QKeyCombination(modifiers & ~Qt::MetaModifier, combination.key()))
                                 .toString(QKeySequence::NativeText);
        combinations.append(modifiers & Qt::MetaModifier ? QStringLiteral("Super+") + rest : rest);
    }
    return combinations.join(QStringLiteral(", "));
}
