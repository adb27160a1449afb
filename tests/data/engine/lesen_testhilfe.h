#pragma once
// Helpers of the tests that read documents through the engine thread.

#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"

#include <QFile>
#include <QFuture>
#include <QList>
#include <gtest/gtest.h>

namespace velmor::test {

// A document opened on the engine thread for one test, closed at its end.
class OffenesDokument {
public:
    explicit OffenesDokument(const QByteArray& pdf)
        : _info(EngineArbeiter::instanz().dokumentOeffnen(pdf).result()) {}
    ~OffenesDokument() { EngineArbeiter::instanz().dokumentSchliessen(_info.handle).waitForFinished(); }
    OffenesDokument(const OffenesDokument&) = delete;
    OffenesDokument& operator=(const OffenesDokument&) = delete;

    qint64 handle() const { return _info.handle; }
    LeseQuelle quelle(std::optional<QSet<int>> annotierteSeiten = std::nullopt) const {
        return {_info.handle, _info.seitenzahl, std::move(annotierteSeiten)};
    }
    // The subtypes of a page's annotations, in array order.
    QList<int> subtypen(int seite) const {
        const qint64 h = _info.handle;
        return imEngine([h, seite] {
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            EngineSeite s(EngineArbeiter::dokument(h), seite);
            QList<int> typen;
            for (int i = 0; s && i < pd.FPDFPage_GetAnnotCount(s.get()); ++i) {
                EngineAnmerkung a(s.get(), i);
                typen << (a ? pd.FPDFAnnot_GetSubtype(a.get()) : -1);
            }
            return typen;
        });
    }

private:
    EngineDokumentInfo _info;
};

// The result of a future whose continuation runs on this thread's event
// loop; a failure is thrown here.
template <typename T>
T warte(QFuture<T> future) {
    EXPECT_TRUE(warteBis([&] { return future.isFinished(); }));
    return future.result();
}

inline QByteArray fixture(const QString& name) {
    QFile datei(test::fixturesOrdner() + QLatin1Char('/') + name);
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << name.toStdString();
    return datei.readAll();
}

}  // namespace velmor::test
