#pragma once
// What a barcode scanner types into a search box: the EAN-13 standard code of a drug pack
// ("880…"), the same number as a GTIN-14 ("0880…"), or the GS1 element string of a DataMatrix
// with (01) GTIN-14, (17) expiry, (10) lot and (21) serial. The element string may come with the
// group separator 0x1D between variable-length fields (FNC1 shown as GS), with a symbology
// identifier such as "]d2" in front, without separators where the fields allow it, or written
// with the application identifiers in parentheses.
#include <QString>

enum class BarcodeKind {
    NotABarcode, // ordinary text (a name to search for)
    Valid,
    Invalid, // meant as a barcode but unreadable: `error` says why
};

struct ScannedBarcode {
    BarcodeKind kind = BarcodeKind::NotABarcode;
    QString gtin; // 14 digits, check digit verified; an EAN-13 with a leading "0"
    QString expiry; // "YYYY-MM-DD" from (17), empty without one
    QString lot; // (10)
    QString serial; // (21)
    QString error; // Korean message for Invalid

    // The 13-digit standard code when the GTIN is an EAN-13 (leading "0"), else empty.
    QString ean13() const;
};

// The group separator that stands for FNC1 between fields.
inline constexpr char16_t kGroupSeparator = 0x1D;

// Reads a scanned or typed text, surrounding blanks ignored. A text is taken as a barcode when it
// is 12 or more digits only, or has a GS1 shape (a symbology identifier, a group separator, an
// application identifier in parentheses at the start, or "01" with 14 digits followed by another
// field); any other text, digits mixed with letters included, is NotABarcode.
ScannedBarcode parseBarcode(const QString &text);

// The GS1 check digit (mod 10, weights 3 and 1 from the right) of a digit string without its
// check digit; -1 when the string holds anything but ASCII digits.
int gs1CheckDigit(QStringView digitsWithoutCheck);
