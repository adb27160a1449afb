#include "plattform/datei_waehler.h"

#include "plattform/grosse_puffer.h"
#include "plattform/zukunft_vorab.h"

#include "kern/atomar_schreiben.h"
#include "kern/datei_fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QDateTime>
#include <QStyle>
#include <QHeaderView>
#include <QTreeView>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>

namespace velmor {

namespace datei_waehler {

QStringList bildEndungen() {
    static const QStringList endungen = [] {
        const QList<QByteArray> lesbar = QImageReader::supportedImageFormats();
        QStringList l;
        for (const char* e : {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp"})
            if (lesbar.contains(QByteArray(e)))
                l << QString::fromLatin1(e);
        return l;
    }();
    return endungen;
}

namespace {
std::function<std::optional<QString>()>& startOrdnerQuelle() {
    static std::function<std::optional<QString>()> quelle;
    return quelle;
}
}  // namespace

void setzeStartOrdner(std::function<std::optional<QString>()> quelle) { startOrdnerQuelle() = std::move(quelle); }

std::optional<QString> startOrdner() {
    const auto& quelle = startOrdnerQuelle();
    return quelle ? quelle() : std::nullopt;
}

QString endungsMuster(const QString& endung) {
    QString muster = QStringLiteral("*.");
    for (const QChar c : endung) {
        if (c.isLetter())
            muster += u'[' + c.toLower() + c.toUpper() + u']';
        else
            muster += c;
    }
    return muster;
}

}  // namespace datei_waehler

namespace {

QList<GewaehlteDatei> dateienLesen(const QStringList& pfade) {
    QList<GewaehlteDatei> dateien;
    for (const QString& pfad : pfade) {
        QFile f(pfad);
        errno = 0;
        if (!f.open(QIODevice::ReadOnly))
            throw DateiGrundFehler(QStringLiteral("Datei konnte nicht gelesen werden: {0} ({1})"), pfad,
                                   errno != 0 ? errno : EIO);
        std::optional<QByteArray> daten = grosse_puffer::abbilden(f);
        if (!daten)
            throw DateiGrundFehler(QStringLiteral("Datei konnte nicht gelesen werden: {0} ({1})"), pfad,
                                   errno != 0 ? errno : EIO);
        const QFileInfo info(pfad);
        dateien << GewaehlteDatei{info.fileName(), info.absoluteFilePath(), std::move(*daten)};
    }
    return dateien;
}

void atomarSchreiben(const QString& pfad, const QByteArray& daten) {
    // The system's error number of the failed step tells the reason; the
    // message names the chosen file, never the save file's temporary one.
    errno = 0;
    if (!ganzeDateiSchreiben(pfad, daten))
        throw DateiGrundFehler(QStringLiteral("Datei konnte nicht geschrieben werden: {0} ({1})"), pfad,
                               errno != 0 ? errno : EIO);
}

// Runs `arbeit` on a one-shot worker; a failure reaches the caller as the
// original exception.
template <typename T, typename F>
QFuture<T> imHintergrund(F arbeit) {
    return QtConcurrent::run([arbeit = std::move(arbeit)](QPromise<T>& versprechen) {
        try {
            versprechen.addResult(arbeit());
        } catch (...) {
            versprechen.setException(std::current_exception());
        }
    });
}

// Completes `versprechen` with the worker's result as the dialog's answer,
// or with its failure.
template <typename T>
void alsAntwort(QFuture<T> arbeit, const std::shared_ptr<QPromise<std::optional<T>>>& versprechen) {
    // Over to this thread first: then() on the worker's future could meet
    // the moment it finishes.
    zukunft::hierFertig(arbeit).then(QtFuture::Launch::Sync, [versprechen](QFuture<T> f) {
        try {
            versprechen->addResult(std::optional<T>(f.result()));
        } catch (...) {
            versprechen->setException(std::current_exception());
        }
        versprechen->finish();
    });
}

// The toolkit's file list writes sizes and dates in the system's forms,
// whatever language the interface speaks: this view of it writes them as
// the rest of the program does.
class SprachlicheDateiliste final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int rolle) const override {
        const auto* dateien = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (rolle == Qt::DisplayRole && dateien && (index.column() == 1 || index.column() == 3)) {
            const QModelIndex quelle = mapToSource(index);
            if (index.column() == 1)
                return dateien->isDir(quelle) ? QString() : sprache::groesseText(dateien->size(quelle));
            return sprache::datumText(dateien->lastModified(quelle));
        }
        return QIdentityProxyModel::data(index, rolle);
    }
};

// The window a file dialog belongs to and blocks while it is open: the
// active one, else the program's window on screen. A dialog that closed
// just before may have left no window active; a file dialog without an
// owner blocks nothing, and the user could switch to another document
// under it and save the first one's bytes while looking at the second.
QWidget* dialogEltern() {
    if (QWidget* aktiv = QApplication::activeWindow())
        return aktiv;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window)
            return w;
    return nullptr;
}

// Opens the dialog without a nested event loop and hands its answer (the
// chosen paths, none when cancelled) to `fertig`.
template <typename F>
void dialogOeffnen(QFileDialog* dialog, F fertig) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Dates and sizes in the list in the interface language's forms.
    dialog->setLocale(sprache::locale());
    dialog->setProxyModel(new SprachlicheDateiliste(dialog));
    // The toolkit sizes the date column for its own short dates: ours
    // carry a four-digit year and the time, and were cut. It is made as
    // wide as a long date of the interface language with the margins and
    // the sort arrow of its header.
    if (auto* liste = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* kopf = liste->header();
        const QString probe = sprache::datumText(QDateTime(QDate(2028, 12, 28), QTime(23, 58)));
        const int rand = 2 * liste->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, kopf) +
                         liste->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, kopf) + 32;
        const int breite = std::max(liste->fontMetrics().horizontalAdvance(probe),
                                    kopf->fontMetrics().horizontalAdvance(
                                        kopf->model() ? kopf->model()->headerData(3, Qt::Horizontal).toString()
                                                      : QString())) +
                           rand;
        if (kopf->count() > 3 && kopf->sectionSize(3) < breite)
            kopf->resizeSection(3, breite);
        // Wide enough that the list shows its four columns side by side.
        int spalten = 0;
        for (int i = 0; i < kopf->count(); ++i)
            spalten += kopf->sectionSize(i);
        const int noetig = spalten + (dialog->sizeHint().width() - liste->sizeHint().width()) + 48;
        if (dialog->width() < noetig)
            dialog->resize(std::min(noetig, 1200), std::max(dialog->height(), 480));
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, fertig = std::move(fertig)](int ergebnis) {
        std::optional<QStringList> pfade;
        if (ergebnis == QDialog::Accepted) {
            QStringList l;
            for (const QUrl& url : dialog->selectedUrls())
                l << (url.isLocalFile() ? url.toLocalFile() : QString());
            pfade = l;
        }
        fertig(pfade);
    });
    dialog->open();
}

class SystemDateiWaehler final : public DateiWaehler {
public:
    QFuture<std::optional<QList<GewaehlteDatei>>> oeffnen(const DateiFilter& filter, bool mehrere) override {
        using Ergebnis = std::optional<QList<GewaehlteDatei>>;
        auto* dialog = new QFileDialog(dialogEltern());
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(mehrere ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (const std::optional<QString> ordner = datei_waehler::startOrdner())
            dialog->setDirectory(*ordner);
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        QStringList muster;
        QString beschreibung;
        switch (filter.art) {
        case DateiFilter::Art::Beliebig:
            break;
        case DateiFilter::Art::Endungen:
            for (const QString& e : filter.endungen) {
                muster << datei_waehler::endungsMuster(e);
                beschreibung += (beschreibung.isEmpty() ? QString() : QStringLiteral(", ")) + e.toUpper();
            }
            break;
        case DateiFilter::Art::Bilder:
            for (const QString& e : datei_waehler::bildEndungen())
                muster << datei_waehler::endungsMuster(e);
            beschreibung = sprache::tr("Bilder");
            break;
        }
        if (!muster.isEmpty())
            dialog->setNameFilter(beschreibung + QStringLiteral(" (") + muster.join(u' ') + u')');

        auto versprechen = std::make_shared<QPromise<Ergebnis>>();
        versprechen->start();
        dialogOeffnen(dialog, [versprechen](const std::optional<QStringList>& pfade) {
            if (!pfade || pfade->isEmpty()) {
                versprechen->addResult(Ergebnis());
                versprechen->finish();
                return;
            }
            // Large files are read off the user-interface thread.
            alsAntwort(imHintergrund<QList<GewaehlteDatei>>([pfade = *pfade] { return dateienLesen(pfade); }),
                       versprechen);
        });
        return versprechen->future();
    }

    QFuture<std::optional<QString>> speichern(const QString& titel, const QString& vorschlag, const QByteArray& daten,
                                              const std::optional<QString>& ordner) override {
        using Ergebnis = std::optional<QString>;
        auto* dialog = new QFileDialog(dialogEltern(), titel);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        const QString endung = QFileInfo(vorschlag).suffix();
        if (!endung.isEmpty()) {
            // The list shows the files of the kind being saved, not all.
            dialog->setOption(QFileDialog::HideNameFilterDetails);
            dialog->setNameFilter(endung.toUpper() + QStringLiteral(" (") + datei_waehler::endungsMuster(endung) + u')');
            dialog->setDefaultSuffix(endung);
        }
        if (const std::optional<QString> start = ordner ? ordner : datei_waehler::startOrdner())
            dialog->setDirectory(*start);
        dialog->selectFile(vorschlag);

        auto versprechen = std::make_shared<QPromise<Ergebnis>>();
        versprechen->start();
        dialogOeffnen(dialog, [versprechen, daten](const std::optional<QStringList>& pfade) {
            if (!pfade || pfade->isEmpty()) {
                versprechen->addResult(Ergebnis());
                versprechen->finish();
                return;
            }
            const QString pfad = pfade->first();
            if (pfad.isEmpty()) {
                // A location that is no file: nothing this picker can write.
                versprechen->setException(std::make_exception_ptr(
                    DateiFehler(QStringLiteral("Der gewählte Ort ist keine Datei"))));
                versprechen->finish();
                return;
            }
            alsAntwort(imHintergrund<QString>([pfad, daten] {
                           atomarSchreiben(pfad, daten);
                           return pfad;
                       }),
                       versprechen);
        });
        return versprechen->future();
    }

    QFuture<std::optional<QString>> ordnerWaehlen(const QString& titel, const std::optional<QString>& ordner) override {
        using Ergebnis = std::optional<QString>;
        auto* dialog = new QFileDialog(dialogEltern(), titel);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        if (const std::optional<QString> start = ordner ? ordner : datei_waehler::startOrdner())
            dialog->setDirectory(*start);
        auto versprechen = std::make_shared<QPromise<Ergebnis>>();
        versprechen->start();
        dialogOeffnen(dialog, [versprechen](const std::optional<QStringList>& pfade) {
            if (pfade && !pfade->isEmpty() && !pfade->first().isEmpty())
                versprechen->addResult(Ergebnis(pfade->first()));
            else
                versprechen->addResult(Ergebnis());
            versprechen->finish();
        });
        return versprechen->future();
    }
};

DateiWaehler* ersetzt = nullptr;

}  // namespace

DateiWaehler& DateiWaehler::instanz() {
    static SystemDateiWaehler system;
    return ersetzt ? *ersetzt : system;
}

void DateiWaehler::setzeInstanz(DateiWaehler* waehler) { ersetzt = waehler; }

}  // namespace velmor
