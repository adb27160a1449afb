/*
 * Keeps an error in two forms: the German message is filled in once at construction, the
 * translated one is built anew on each text() call from the stored template and values. The free
 * function rethrows a stored exception and lets the order of the catch clauses pick the wording.
 */
#include "kern/fehler.h"

#include "l10n/sprache.h"

#include <QException>
#include <new>

namespace velmor {

namespace {

QVariantList alsListe(const QStringList& argumente) {
    QVariantList liste;
    liste.reserve(argumente.size());
    for (const QString& a : argumente)
        liste << a;
    return liste;
}

}  // namespace

Fehler::Fehler(const QString& vorlage, const QStringList& argumente)
    : std::runtime_error(sprache::einsetzen(vorlage, alsListe(argumente)).toStdString()),
      _vorlage(vorlage),
      _argumente(argumente),
      _meldung(sprache::einsetzen(vorlage, alsListe(argumente))) {}

QString Fehler::text() const { return sprache::tr(_vorlage, alsListe(_argumente)); }

namespace fehler {

QString text(const std::exception_ptr& f) {
    try {
        // `f` must not be null. The handlers run from specific to general, since std::exception
        // would also catch the types above it.
        std::rethrow_exception(f);
    } catch (const QUnhandledException& e) {
        if (e.exception())
            return text(e.exception());
    } catch (const Fehler& e) {
        return e.text();
    } catch (const std::bad_alloc&) {
        return sprache::tr("Nicht genug Arbeitsspeicher");
    } catch (const std::exception& e) {
        // Translated where the system gave the text a row; a library's own
        // text stays as it is.
        return sprache::tr(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return sprache::tr("Unbekannter Fehler");
}

}  // namespace fehler
}  // namespace velmor
