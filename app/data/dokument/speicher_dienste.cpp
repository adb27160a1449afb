// Stand-ins for the services of subsystems that are not built yet (see
// speicher_dienste.h). Each subsystem deletes only its own block.
#include "data/dokument/speicher_dienste.h"

#include "l10n/sprache.h"
#include "plattform/zukunft.h"

#include <QPromise>

namespace velmor {

namespace {

[[noreturn]] void fehlt(const QString& was) {
    throw DienstFehlt(QStringLiteral("Diese Version kann Folgendes noch nicht speichern: {0}"), {was});
}

template <typename T>
QFuture<T> fehltSpaeter(const QString& was) {
    QPromise<T> p;
    p.start();
    try {
        fehlt(was);
    } catch (...) {
        p.setException(std::current_exception());
    }
    p.finish();
    return p.future();
}

}  // namespace

QString DienstFehlt::text() const {
    // The name of what could not be written is a text of the tables too.
    QVariantList werte;
    for (const QString& a : argumente())
        werte << sprache::tr(a);
    return sprache::tr(vorlage(), werte);
}

// ---- Page texts ----
// ---- end of page texts ----

// ---- Content rewrites ----
// ---- end of content rewrites ----






}  // namespace velmor
