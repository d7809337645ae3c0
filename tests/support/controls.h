#pragma once
// The window tests find a window's controls by their object names, as a person finds them by
// what they are: control<QLineEdit>(w, "drugSearchBox"), control<QRadioButton>(w, "sortButtons", 2)
// for the element "sortButtons(2)" of a row of controls, controls<QLabel>(w, "totalLabels") for the
// whole row. A name that the window does not hold stops the test program at once.
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <utility>

template<typename T> T *control(const QWidget *window, const QString &name)
{
    auto *self = const_cast<QWidget *>(window);
    T *found = self->objectName() == name ? qobject_cast<T *>(self) : nullptr;
    if (!found)
        found = self->findChild<T *>(name);
    if (!found)
        qFatal("%s has no %s named \"%s\"", qPrintable(window->objectName()), T::staticMetaObject.className(),
               qPrintable(name));
    return found;
}

template<typename T, typename Index> T *control(const QWidget *window, const QString &name, Index index)
{
    return control<T>(window, name + QLatin1Char('(') + QString::number(index) + QLatin1Char(')'));
}

// Every element "name(i)" of a row of controls, by its index.
template<typename T> QList<T *> controls(const QWidget *window, const QString &name)
{
    const QRegularExpression element(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(name) + QStringLiteral("\\((\\d+)\\)")));
    QList<std::pair<int, T *>> found;
    for (T *c : window->findChildren<T *>()) {
        const QRegularExpressionMatch m = element.match(c->objectName());
        if (m.hasMatch())
            found.append({m.captured(1).toInt(), c});
    }
    if (found.isEmpty())
        qFatal("%s has no row of controls named \"%s\"", qPrintable(window->objectName()), qPrintable(name));
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<T *> row;
    for (const auto &f : found)
        row.append(f.second);
    return row;
}
