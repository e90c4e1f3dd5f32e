#pragma once
// Where the keyboard goes on a page: the page's first input or list when it
// opens (so a clerk can type at once), and its search field on Ctrl+F.
// Found by walking the page's own Tab order, so no page has to name them.

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class PageFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The page's own `firstFocus` item when it has one; else the first item
    // in `page`'s Tab order that is a text input or sits in a list (a
    // ListView, GridView or TableView), else the first that takes focus at
    // all; null when nothing inside it does.
    Q_INVOKABLE static QQuickItem *firstInput(QQuickItem *page);
    // The search field shown on `page`: a text input named "searchField" or
    // "...SearchField", else one whose hint asks for a search ("खोज…",
    // "Search…"); null when there is none.
    Q_INVOKABLE static QQuickItem *searchField(QQuickItem *page);
    // Focuses firstInput(page) (by keyboard); false when there is none.
    Q_INVOKABLE static bool focusFirstInput(QQuickItem *page);
    // Focuses searchField(page) and selects its text; false when there is none.
    Q_INVOKABLE static bool focusSearch(QQuickItem *page);

    [[nodiscard]] static bool isTextInput(const QQuickItem *item);
};
