#pragma once
// Numbers appended to a byte buffer (a QByteArray or a std::string) in little-endian order, as
// the Excel 97-2003 workbook (BIFF8 records in a compound file) stores them.
#include <QtEndian>

#include <cstring>

namespace LittleEndian {

template<typename Buffer> void U8(Buffer &b, quint8 v)
{
    const char c = char(v);
    b.append(&c, 1);
}
template<typename Buffer> void U16(Buffer &b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}
template<typename Buffer> void U32(Buffer &b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}
template<typename Buffer> void F64(Buffer &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char d[8];
    qToLittleEndian(bits, d);
    b.append(d, 8);
}

} // namespace LittleEndian
