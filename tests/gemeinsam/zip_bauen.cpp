/*
 * Lets libzip write the archive to a temporary file and returns that file's bytes; the folder is
 * deleted on return.
 */
#include "gemeinsam/zip_bauen.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

namespace velmor::test {

QByteArray zipBauen(const QList<QPair<QByteArray, QByteArray>>& mitglieder) {
    QTemporaryDir ordner;
    const QByteArray pfad = (ordner.path() + QStringLiteral("/a.zip")).toLocal8Bit();
    int fehler = 0;
    zip_t* z = zip_open(pfad.constData(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
    EXPECT_NE(z, nullptr);
    if (!z)
        return {};
    for (const auto& [name, daten] : mitglieder) {
        // libzip keeps only the pointer and reads it in zip_close(), so `daten` must refer into
        // the caller's list, not to a loop copy.
        zip_source_t* q = zip_source_buffer(z, daten.constData(), zip_uint64_t(daten.size()), 0);
        const zip_int64_t i = zip_file_add(z, name.constData(), q, ZIP_FL_OVERWRITE);
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 6);
    }
    // The archive reaches the disk only here.
    EXPECT_EQ(zip_close(z), 0);
    QFile f(QString::fromLocal8Bit(pfad));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace velmor::test
