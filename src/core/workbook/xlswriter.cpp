#include "core/workbook/xlswriter.h"

#include "core/workbook/littleendian.h"

#include <QBuffer>
#include <QHash>
#include <QTemporaryFile>
#include <QtEndian>

namespace {

using namespace LittleEndian;

void putU32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// ---- BIFF8 ----------------------------------------------------------------------------------

const int kMaxRecordData = 8224;

enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kDateMode = 0x0022,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kDimensions = 0x0200,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kNumber = 0x0203,
    kWindow2 = 0x023E,
};

const quint16 kCellXf = 15; // the first cell format after the 15 style formats

void record(QByteArray &out, quint16 type, const QByteArray &data)
{
    U16(out, type);
    U16(out, quint16(data.size()));
    out.append(data);
}

QByteArray bof(quint16 kind)
{
    QByteArray d;
    U16(d, 0x0600); // BIFF8
    U16(d, kind); // 0x0005 workbook globals, 0x0010 worksheet
    U16(d, 0x0DBB); // build
    U16(d, 0x07CC); // year
    U32(d, 0);
    U32(d, 0x00000006);
    return d;
}

QByteArray font()
{
    QByteArray d;
    U16(d, 200); // 10 points, in twentieths
    U16(d, 0);
    U16(d, 0x7FFF);
    U16(d, 400);
    U16(d, 0);
    U8(d, 0);
    U8(d, 0);
    U8(d, 0);
    U8(d, 0);
    const QByteArray name("Arial");
    U8(d, quint8(name.size()));
    U8(d, 0); // one byte per character
    d.append(name);
    return d;
}

QByteArray xf(bool style)
{
    QByteArray d;
    U16(d, 0); // font
    U16(d, 0); // number format: General
    U16(d, style ? 0xFFF5 : 0x0001);
    U8(d, 0x20); // bottom aligned
    U8(d, 0);
    U8(d, 0);
    U8(d, style ? 0xF4 : 0x00);
    U32(d, 0);
    U32(d, 0);
    U16(d, 0x20C0);
    return d;
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// The shared string table, split into SST and CONTINUE records, with the places of the strings
// that the EXTSST index points to.
struct StringTable {
    QList<QByteArray> records; // data of SST, then of each CONTINUE
    struct Place {
        int record;
        int offset;
    };
    QList<Place> bucketStarts;
    int bucketSize = 8;
};

StringTable buildStringTable(const QStringList &strings, quint32 total)
{
    StringTable t;
    const int unique = int(strings.size());
    t.bucketSize = qMax(8, (unique + 127) / 128);
    QByteArray current;
    U32(current, total);
    U32(current, quint32(unique));
    for (int i = 0; i < unique; ++i) {
        const QString &s = strings[i];
        bool wide = false;
        for (QChar c : s)
            wide = wide || c.unicode() > 0xFF;
        const int charSize = wide ? 2 : 1;
        if (current.size() + 3 + charSize > kMaxRecordData) {
            t.records.append(current);
            current.clear();
        }
        if (i % t.bucketSize == 0)
            t.bucketStarts.append({int(t.records.size()), int(current.size())});
        U16(current, quint16(s.size()));
        U8(current, wide ? 1 : 0);
        int next = 0;
        while (next < s.size()) {
            const int room = (kMaxRecordData - int(current.size())) / charSize;
            if (room == 0) {
                t.records.append(current);
                current.clear();
                U8(current, wide ? 1 : 0); // a continued string repeats its flags
                continue;
            }
            const int n = qMin(room, int(s.size()) - next);
            for (int k = next; k < next + n; ++k) {
                if (wide)
                    U16(current, s[k].unicode());
                else
                    U8(current, quint8(s[k].unicode()));
            }
            next += n;
        }
    }
    t.records.append(current);
    return t;
}

// ---- compound file ----------------------------------------------------------------------------

const quint32 kFreeSect = 0xFFFFFFFF;
const quint32 kEndOfChain = 0xFFFFFFFE;
const quint32 kFatSect = 0xFFFFFFFD;
const quint32 kDifSect = 0xFFFFFFFC;
const quint32 kNoStream = 0xFFFFFFFF;
const int kSector = 512;
const int kMiniSector = 64;
const int kMiniCutoff = 4096;

int sectorsFor(qsizetype bytes, int size)
{
    return int((bytes + size - 1) / size);
}

QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e;
    QByteArray utf16(64, '\0');
    for (int i = 0; i < name.size() && i < 31; ++i)
        qToLittleEndian(quint16(name[i].unicode()), utf16.data() + qsizetype {2} * i);
    e.append(utf16);
    U16(e, quint16(name.isEmpty() ? 0 : (qMin(int(name.size()), 31) + 1) * 2));
    U8(e, type);
    U8(e, type == 0 ? 0 : 1); // black
    U32(e, kNoStream); // left sibling
    U32(e, kNoStream); // right sibling
    U32(e, child);
    e.append(QByteArray(16 + 4 + 8 + 8, '\0')); // class id, state, creation and change times
    U32(e, start);
    U32(e, size);
    U32(e, 0);
    return e;
}

// Where everything lies in a compound file holding one stream of a given size: the stream's
// data sectors right after the header (as a mini stream below the cut-off), then the mini FAT,
// the directory, the FAT and the DIFAT sectors.
struct CompoundLayout {
    bool mini = false;
    qint64 dataBytes = 0; // what the data sectors hold: the stream, or the mini stream
    int miniSectors = 0;
    int dataSectors = 0;
    int miniFatSectors = 0;
    int dirSectors = 1;
    int fatSectors = 1;
    int difatSectors = 0;

    explicit CompoundLayout(qint64 streamBytes)
    {
        mini = streamBytes < kMiniCutoff;
        if (mini) {
            miniSectors = sectorsFor(streamBytes, kMiniSector);
            dataBytes = qint64 {miniSectors} * kMiniSector;
            miniFatSectors = sectorsFor(qsizetype {miniSectors} * 4, kSector);
        } else {
            dataBytes = streamBytes;
        }
        dataSectors = sectorsFor(dataBytes, kSector);
        for (;;) {
            const int total = dataSectors + miniFatSectors + dirSectors + fatSectors + difatSectors;
            const int needFat = sectorsFor(qsizetype(total) * 4, kSector);
            const int needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
            if (needFat == fatSectors && needDifat == difatSectors)
                break;
            fatSectors = needFat;
            difatSectors = needDifat;
        }
    }
    quint32 firstData() const { return 0; }
    quint32 firstMiniFat() const { return quint32(dataSectors); }
    quint32 firstDir() const { return firstMiniFat() + quint32(miniFatSectors); }
    quint32 firstFat() const { return firstDir() + quint32(dirSectors); }
    quint32 firstDifat() const { return firstFat() + quint32(fatSectors); }
};

// The header sector, which comes before the stream.
QByteArray compoundHeader(const CompoundLayout &l)
{
    QByteArray out;
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(QByteArray(16, '\0'));
    U16(out, 0x003E);
    U16(out, 0x0003);
    U16(out, 0xFFFE);
    U16(out, 9); // 512-byte sectors
    U16(out, 6); // 64-byte mini sectors
    out.append(QByteArray(6, '\0'));
    U32(out, 0); // directory sectors (always 0 in version 3)
    U32(out, quint32(l.fatSectors));
    U32(out, l.firstDir());
    U32(out, 0);
    U32(out, kMiniCutoff);
    U32(out, l.miniFatSectors ? l.firstMiniFat() : kEndOfChain);
    U32(out, quint32(l.miniFatSectors));
    U32(out, l.difatSectors ? l.firstDifat() : kEndOfChain);
    U32(out, quint32(l.difatSectors));
    for (int i = 0; i < 109; ++i)
        U32(out, i < l.fatSectors ? l.firstFat() + quint32(i) : kFreeSect);
    return out;
}

// Everything after the stream: the padding of its last sector, the mini FAT, the directory, the
// FAT and the DIFAT sectors.
QByteArray compoundTail(const CompoundLayout &l, const QString &streamName, qint64 streamBytes)
{
    QByteArray out;
    out.append(QByteArray(qsizetype(qint64 {l.dataSectors} * kSector - streamBytes), '\0'));
    if (l.mini) {
        QByteArray miniFat;
        for (int i = 0; i < l.miniSectors; ++i)
            U32(miniFat, i + 1 < l.miniSectors ? quint32(i + 1) : kEndOfChain);
        while (miniFat.size() % kSector)
            U32(miniFat, kFreeSect);
        out.append(miniFat);
    }
    QByteArray dir;
    dir.append(directoryEntry(QStringLiteral("Root Entry"), 5, 1, l.mini ? l.firstData() : kEndOfChain,
                              l.mini ? quint32(l.dataBytes) : 0));
    dir.append(directoryEntry(streamName, 2, kNoStream, l.mini ? 0 : l.firstData(), quint32(streamBytes)));
    for (int i = 2; i < 4; ++i)
        dir.append(directoryEntry(QString(), 0, kNoStream, 0, 0));
    out.append(dir);

    QList<quint32> fat(qsizetype {l.fatSectors} * (kSector / 4), kFreeSect);
    const auto chain = [&fat](quint32 first, int count) {
        for (int i = 0; i < count; ++i)
            fat[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
    };
    chain(l.firstData(), l.dataSectors);
    chain(l.firstMiniFat(), l.miniFatSectors);
    chain(l.firstDir(), l.dirSectors);
    for (int i = 0; i < l.fatSectors; ++i)
        fat[l.firstFat() + i] = kFatSect;
    for (int i = 0; i < l.difatSectors; ++i)
        fat[l.firstDifat() + i] = kDifSect;
    for (quint32 v : fat)
        U32(out, v);
    for (int d = 0; d < l.difatSectors; ++d) {
        for (int i = 0; i < 127; ++i) {
            const int fatIndex = 109 + d * 127 + i;
            U32(out, fatIndex < l.fatSectors ? l.firstFat() + quint32(fatIndex) : kFreeSect);
        }
        U32(out, d + 1 < l.difatSectors ? l.firstDifat() + quint32(d + 1) : kEndOfChain);
    }
    return out;
}

} // namespace

QByteArray compoundFileBytes(const QString &streamName, const QByteArray &stream)
{
    const CompoundLayout layout(stream.size());
    QByteArray out = compoundHeader(layout);
    out.append(stream);
    out.append(compoundTail(layout, streamName, stream.size()));
    return out;
}

// The cell records beyond this many bytes wait in a temporary file instead of in memory.
constexpr qsizetype kCellsInMemory = qsizetype {256} * 1024;
// The longest text a LABEL record holds; a longer one goes to the shared string table.
constexpr qsizetype kMaxLabelChars = 255;

XlsSheetBuilder::XlsSheetBuilder()
{
    // Room for the records kept before they go to the file, and for the row that passes the mark.
    m_cells.reserve(size_t(kCellsInMemory) + size_t {16} * 1024);
}
XlsSheetBuilder::~XlsSheetBuilder() = default;

void XlsSheetBuilder::addRow(const QVariantList &row)
{
    const qsizetype r = m_rows++;
    m_columns = qMax(m_columns, int(row.size()));
    if (r >= kXlsMaxRows || row.size() > kXlsMaxColumns)
        return; // counted only: the workbook is refused
    // A record's fixed part: its type and length, then the cell's row, column and format.
    const auto cellHead = [this, r](quint16 type, qsizetype dataBytes, int column) {
        U16(m_cells, type);
        U16(m_cells, quint16(6 + dataBytes));
        U16(m_cells, quint16(r));
        U16(m_cells, quint16(column));
        U16(m_cells, kCellXf);
    };
    for (int c = 0; c < row.size(); ++c) {
        const QVariant &v = row[c];
        if (isText(v)) {
            const QString s = v.toString();
            if (s.isEmpty())
                continue;
            if (s.size() <= kMaxLabelChars) {
                // A text of a cell's usual length goes into the cell's own record, so nothing
                // of it is kept once the row is written.
                bool wide = false;
                for (QChar ch : s)
                    wide = wide || ch.unicode() > 0xFF;
                const qsizetype chars = s.size();
                cellHead(kLabel, 3 + chars * (wide ? 2 : 1), c);
                U16(m_cells, quint16(chars));
                U8(m_cells, wide ? 1 : 0);
                if (wide) {
                    const size_t at = m_cells.size();
                    m_cells.resize(at + size_t(chars) * 2);
                    qToLittleEndian<quint16>(s.utf16(), chars, m_cells.data() + at);
                } else {
                    for (QChar ch : s)
                        U8(m_cells, quint8(ch.unicode()));
                }
                continue;
            }
            // A longer text, which a LABEL record cannot hold, goes to the shared strings:
            // every distinct one once, in the order met.
            ++m_textCells;
            auto known = m_stringIndex.constFind(s);
            if (known == m_stringIndex.constEnd()) {
                known = m_stringIndex.insert(s, quint32(m_strings.size()));
                m_strings.append(s);
            }
            cellHead(kLabelSst, 4, c);
            U32(m_cells, *known);
        } else if (isNumber(v)) {
            cellHead(kNumber, 8, c);
            F64(m_cells, v.toDouble());
        }
    }
    if (qsizetype(m_cells.size()) > kCellsInMemory && !m_spillFailed) {
        if (!m_spill) {
            m_spill = std::make_unique<QTemporaryFile>();
            m_spillFailed = !m_spill->open();
        }
        const auto bytes = qint64(m_cells.size());
        if (!m_spillFailed && m_spill->write(m_cells.data(), bytes) == bytes) {
            m_spilled += bytes;
            m_cells.clear(); // keeps its buffer for the next records
        } else {
            m_spillFailed = true; // the rest stays in memory; what was written stays valid
        }
    }
}

Status XlsSheetBuilder::streamParts(const QString &sheetName, QByteArray *head, QByteArray *tail) const
{
    if (m_rows > kXlsMaxRows)
        return Failure {
            QStringLiteral("Excel 97-2003 통합 문서에는 %1행까지만 들어갑니다 (%2행).").arg(kXlsMaxRows).arg(m_rows),
            QString()};
    const int columns = m_columns;
    if (columns > kXlsMaxColumns)
        return Failure {QStringLiteral("Excel 97-2003 통합 문서에는 %1열까지만 들어갑니다.").arg(kXlsMaxColumns),
                        QString()};
    const QStringList &strings = m_strings;
    const quint32 textCells = m_textCells;
    // Workbook globals.
    QByteArray out;
    record(out, kBof, bof(0x0005));
    {
        QByteArray d;
        U16(d, 0x04B0); // UTF-16
        record(out, kCodepage, d);
    }
    {
        QByteArray d;
        U16(d, 0);
        record(out, kDateMode, d);
    }
    {
        QByteArray d;
        U16(d, 0);
        U16(d, 0);
        U16(d, 0x3000);
        U16(d, 0x1E00);
        U16(d, 0x0038);
        U16(d, 0);
        U16(d, 0);
        U16(d, 1);
        U16(d, 0x0258);
        record(out, kWindow1, d);
    }
    for (int i = 0; i < 4; ++i)
        record(out, kFont, font());
    for (int i = 0; i < 15; ++i)
        record(out, kXf, xf(true));
    record(out, kXf, xf(false));
    {
        QByteArray d;
        U16(d, 0x8000);
        U8(d, 0);
        U8(d, 0xFF);
        record(out, kStyle, d);
    }
    qsizetype sheetOffsetAt = 0;
    {
        QByteArray d;
        U32(d, 0); // the sheet's stream offset, filled in below
        U8(d, 0);
        U8(d, 0);
        const QString name = sheetName.left(31);
        U8(d, quint8(name.size()));
        U8(d, 1);
        for (QChar c : name)
            U16(d, c.unicode());
        sheetOffsetAt = out.size() + 4;
        record(out, kBoundSheet, d);
    }
    {
        const StringTable table = buildStringTable(strings, textCells);
        QList<qsizetype> recordStart;
        for (int r = 0; r < table.records.size(); ++r) {
            recordStart.append(out.size());
            record(out, r == 0 ? kSst : kContinue, table.records[r]);
        }
        QByteArray d;
        U16(d, quint16(table.bucketSize));
        for (const StringTable::Place &p : table.bucketStarts) {
            U32(d, quint32(recordStart[p.record] + 4 + p.offset));
            U16(d, quint16(4 + p.offset));
            U16(d, 0);
        }
        record(out, kExtSst, d);
    }
    record(out, kEof, QByteArray());

    // The worksheet.
    putU32(out, sheetOffsetAt, quint32(out.size()));
    record(out, kBof, bof(0x0010));
    {
        QByteArray d;
        U32(d, 0);
        U32(d, quint32(m_rows));
        U16(d, 0);
        U16(d, quint16(columns));
        U16(d, 0);
        record(out, kDimensions, d);
    }
    *head = out;
    out.clear();
    {
        QByteArray d;
        U16(d, 0x06B6);
        U16(d, 0);
        U16(d, 0);
        U16(d, 0x0040);
        U16(d, 0);
        U16(d, 0);
        U16(d, 0);
        U32(d, 0);
        record(out, kWindow2, d);
    }
    record(out, kEof, QByteArray());
    // Excel keeps the workbook stream in the compound file's normal sectors: a stream under the
    // mini stream cutoff would go to the mini stream, which some readers handle badly. Zero
    // bytes after the last EOF record pad it to the cutoff; readers stop at that record.
    const qint64 streamBytes = head->size() + m_spilled + qint64(m_cells.size()) + out.size();
    if (streamBytes < kMiniCutoff)
        out.append(QByteArray(qsizetype(kMiniCutoff - streamBytes), '\0'));
    *tail = out;
    return {};
}

Result<QByteArray> XlsSheetBuilder::workbookBytes(const QString &sheetName) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (Status written = writeWorkbook(&buffer, sheetName); !written)
        return written.failure();
    return buffer.data();
}

Status XlsSheetBuilder::writeWorkbook(QIODevice *out, const QString &sheetName) const
{
    QByteArray head, tail;
    if (Status parts = streamParts(sheetName, &head, &tail); !parts)
        return parts;
    const qint64 streamBytes = head.size() + m_spilled + qint64(m_cells.size()) + tail.size();
    const CompoundLayout layout(streamBytes);
    const auto put = [out](const QByteArray &bytes) { return out->write(bytes) == bytes.size(); };
    bool written = put(compoundHeader(layout)) && put(head);
    if (written && m_spill) {
        // The cells that waited on disk, in pieces.
        m_spill->seek(0);
        qint64 left = m_spilled;
        while (written && left > 0) {
            const QByteArray piece = m_spill->read(qMin<qint64>(left, kCellsInMemory));
            written = !piece.isEmpty() && put(piece);
            left -= piece.size();
        }
    }
    written = written && out->write(m_cells.data(), qint64(m_cells.size())) == qint64(m_cells.size()) && put(tail)
        && put(compoundTail(layout, QStringLiteral("Workbook"), streamBytes));
    if (!written)
        return Failure {QStringLiteral("파일을 쓰지 못했습니다: %1").arg(out->errorString()), out->errorString()};
    return {};
}

Result<QByteArray> xlsWorkbookBytes(const QList<QVariantList> &rows, const QString &sheetName)
{
    XlsSheetBuilder sheet;
    for (const QVariantList &row : rows)
        sheet.addRow(row);
    return sheet.workbookBytes(sheetName);
}
