#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace lantira::test {

// Every text that a screen reader can read inside `widget`, its parts and their items, in
// order: names, values and descriptions, empty ones left out and each at most once per part.
// The parts read are forgotten afterwards, so the next read sees the items as they are then,
// as a screen reader does, which the widgets tell of every change.
inline QStringList accessibleTexts(QWidget *widget)
{
    QStringList out;
    QList<QAccessibleInterface *> parts;
    const auto walk = [&](const auto &self, QAccessibleInterface *part) -> void {
        if (part->childCount() > 0)
            parts << part;
        for (int i = 0; i < part->childCount(); ++i) {
            QAccessibleInterface *child = part->child(i);
            if (!child)
                continue;
            QStringList own;
            for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
                const QString text = child->text(kind);
                if (!text.isEmpty() && !own.contains(text))
                    own << text;
            }
            out << own;
            self(self, child);
        }
    };
    if (QAccessibleInterface *root = QAccessible::queryAccessibleInterface(widget))
        walk(walk, root);
    // Innermost first; a list takes its items along.
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(*it));
    return out;
}

} // namespace lantira::test
