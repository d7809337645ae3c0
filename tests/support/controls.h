#pragma once
// The window tests find a window's controls by their object names, as a person finds them by
// what they are: control<QLineEdit>(w, "drugSearchBox"). A name that the window does not hold
// stops the test program at once. The name lists below give the controls that a test walks
// through in the order in which the window presents them.
#include <QString>
#include <QStringList>
#include <QWidget>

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

// The pharmacy tab's boxes top to bottom, as they are filled.
inline QStringList pharmacyBoxNames()
{
    return {QStringLiteral("subChapterSearchBox"), QStringLiteral("pharmacyNameBox"), QStringLiteral("pharmacistBox"),
            QStringLiteral("licenseBox"),          QStringLiteral("telephoneBox"),    QStringLiteral("addressBox"),
            QStringLiteral("bankNameBox"),         QStringLiteral("bankHolderBox"),   QStringLiteral("bankAccountBox")};
}

// The entry dialog's boxes top to bottom: the drug, the price and quantities, then the three
// amounts.
inline QStringList entryBoxNames()
{
    return {QStringLiteral("drugCodeBox"),   QStringLiteral("drugNameBox"),   QStringLiteral("companyBox"),
            QStringLiteral("unitBox"),       QStringLiteral("priceBox"),      QStringLiteral("fullPacksBox"),
            QStringLiteral("openedBox"),     QStringLiteral("fullAmountBox"), QStringLiteral("openedAmountBox"),
            QStringLiteral("totalAmountBox")};
}

// The entry list's totals left to right.
inline QStringList totalLabelNames()
{
    return {QStringLiteral("itemCountLabel"),    QStringLiteral("fullQuantityLabel"),
            QStringLiteral("fullAmountLabel"),   QStringLiteral("openedQuantityLabel"),
            QStringLiteral("openedAmountLabel"), QStringLiteral("totalAmountLabel")};
}

// The entry dialog's option of a return group: 0 제약회사, 1 도매상, 2 약사회.
inline QString returnGroupButtonName(int option)
{
    return option == 1 ? QStringLiteral("wholesalerButton")
        : option == 2  ? QStringLiteral("associationButton")
                       : QStringLiteral("manufacturerButton");
}

// The entry list's return-group filter: 0 전체, 1 제약회사, 2 도매상, 3 약사회.
inline QString groupFilterButtonName(int group)
{
    return group == 1 ? QStringLiteral("manufacturerFilterButton")
        : group == 2  ? QStringLiteral("wholesalerFilterButton")
        : group == 3  ? QStringLiteral("associationFilterButton")
                      : QStringLiteral("allGroupsButton");
}

// The print dialog's destination option: 0 전체, 1 to 3 a return group, 4 one destination.
inline QString reportDestinationButtonName(int option)
{
    return option == 1 ? QStringLiteral("manufacturersButton")
        : option == 2  ? QStringLiteral("wholesalersButton")
        : option == 3  ? QStringLiteral("associationButton")
        : option == 4  ? QStringLiteral("oneDestinationButton")
                       : QStringLiteral("allDestinationsButton");
}

// The entry list's sort option: 0 약품명, 1 반품처, 2 입력순.
inline QString sortButtonName(int option)
{
    return option == 1 ? QStringLiteral("sortByDestinationButton")
        : option == 2  ? QStringLiteral("sortByEntryOrderButton")
                       : QStringLiteral("sortByNameButton");
}
