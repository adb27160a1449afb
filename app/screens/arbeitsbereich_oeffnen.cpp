// The open flows of the workspace: each gathers its input in the foreground
// (file dialogs, small choice dialogs, the merge and scan screens) and then
// hands one load job to arbeitsbereich::ladenUndZeigen.

#include "screens/arbeitsbereich.h"

#include "kern/einstellungen.h"
#include "data/dokument/ladefehler.h"
#include "data/umwandlung/export.h"
#include "kern/fehler.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/erkennung/ocr.h"
#include "data/umwandlung/scan_pdf.h"
#include "data/umwandlung/text_umwandeln.h"
#include "data/umwandlung/udf.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft_vorab.h"
#include "screens/arbeitsbereich_intern.h"
#include "screens/zusammenfuehren_seite.h"
#include "screens/scan_seite.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dokument_dialoge.h"
#include "widgets/meldungsleiste.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace velmor::arbeitsbereich {

using intern::dann;
using intern::wennFertig;

namespace {

using Ziel = QPointer<QWidget>;

QFuture<void> fertig() { return QtFuture::makeReadyFuture(); }

// The message bar, then the end of the flow. An open flow's result is the
// workspace's, not its screen's: it shows in the window, where the user
// is, also when the screen that started the flow lies under a tab by now
// (the start page that took a file handed over, or the scan's pages).
QFuture<void> melden(const Ziel& ziel, const QString& text) {
    if (ziel)
        meldungsleiste::zeigen(ziel->window(), text);
    return fertig();
}

// A flow whose services are not built says so before it asks for anything.
bool fehlt(const Ziel& ziel, bool gebaut, const QString& meldung) {
    if (gebaut)
        return false;
    melden(ziel, meldung);
    return true;
}

// The answer of a foreground step: its value, or none with the failure
// shown as a message bar (when the screen is still there). A failure stays
// until it is closed: it may take a while to read, and the user may look
// away while the step runs.
template <typename T>
std::optional<T> antwort(QFuture<T> f, const Ziel& ziel) {
    try {
        if (f.resultCount() > 0)
            return f.result();
        f.waitForFinished();
    } catch (...) {
        if (ziel)
            meldungsleiste::zeigen(ziel->window(), fehlerText(std::current_exception()), {}, {},
                                   meldungsleiste::anzeigeMs, true);
    }
    return std::nullopt;
}

// A flow that goes on once the foreground step `eingabe` (a dialog, a
// screen) has answered: `weiter` gets the answer while the screen is still
// there and gives the rest of the flow. A failed step has shown its message
// and ends the flow, as a vanished screen does.
template <typename T, typename F>
QFuture<void> nachEingabe(const Ziel& ziel, QFuture<T> eingabe, F weiter) {
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    wennFertig(eingabe, [ziel, versprechen, weiter = std::move(weiter)](QFuture<T> f) mutable {
        const std::optional<T> wert = antwort(f, ziel);
        if (!ziel || !wert) {
            versprechen->finish();
            return;
        }
        wennFertig(intern::sicher<void>([&] { return weiter(*wert); }),
                   [versprechen](QFuture<void> rest) { intern::weitergeben(rest, *versprechen); });
    });
    return versprechen->future();
}

// Opens PDF bytes as a new model and pairs it with the bytes to show. The
// tab comes as soon as the pages can be shown; the own reader's data of the
// whole file follow into the model.
QFuture<GeladenesDokument> alsDokument(const QByteArray& pdf, const QString& name, PasswortAbfrage passwort = {},
                                       const std::optional<QString>& pfad = std::nullopt) {
    return dann<GeladenesDokument>(dokument_laden::oeffnenZumZeigen(pdf, name, std::move(passwort), pfad),
                                   [pdf](std::shared_ptr<PdfBearbeitung> b) {
                                       return QtFuture::makeReadyFuture(GeladenesDokument{pdf, std::move(b)});
                                   });
}

// Why `dateien` could not be opened, told with the name of the file at
// fault: the first bytes tell an empty file and one that is no PDF (the
// engine looks for the header in the first 1024 bytes, and so does this),
// whichever of the files it is; for a single file the engine's refusal of
// one that starts as a PDF means it is damaged, and a password not given
// means it needs one. Any other failure stays as it was.
std::exception_ptr oeffnenFehler(std::exception_ptr fehler, const QList<DateiDaten>& dateien) {
    for (const DateiDaten& d : dateien) {
        if (d.daten.isEmpty())
            return std::make_exception_ptr(FormatFehler(QStringLiteral("„{0}“ ist leer"), {d.name}));
        if (!d.daten.left(1024).contains("%PDF-"))
            return std::make_exception_ptr(FormatFehler(QStringLiteral("„{0}“ ist keine PDF-Datei"), {d.name}));
    }
    // A merge names the file at fault itself.
    if (dateien.size() != 1)
        return fehler;
    return dokument_laden::mitDateiname(fehler, dateien.first().name);
}

// The load of files, its failure told as oeffnenFehler tells it.
QFuture<GeladenesDokument> mitGrund(QFuture<GeladenesDokument> laden, const QList<DateiDaten>& dateien) {
    auto versprechen = std::make_shared<QPromise<GeladenesDokument>>();
    versprechen->start();
    wennFertig(laden, [versprechen, dateien](QFuture<GeladenesDokument> f) {
        try {
            if (f.resultCount() > 0)
                versprechen->addResult(f.result());
            else {
                f.waitForFinished();
                versprechen->future().cancel();
            }
        } catch (...) {
            versprechen->setException(oeffnenFehler(std::current_exception(), dateien));
        }
        versprechen->finish();
    });
    return versprechen->future();
}

// The same file in another spelling of its path: links and "." or ".."
// resolved. Letter case counts, as it does on this file system.
QString kanonisch(const QString& pfad) {
    const QFileInfo info(pfad);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
}

std::optional<int> offenerTab(const QString& pfad) {
    const QString gesucht = kanonisch(pfad);
    const auto& tabs = Arbeitsbereich::instanz().dokumente();
    for (int i = 0; i < tabs.size(); ++i) {
        const auto& b = tabs[i]->bearbeitung;
        if (b && b->pfad() && kanonisch(*b->pfad()) == gesucht)
            return i;
    }
    return std::nullopt;
}

// A small modal dialog with a title; `bauen` fills it and returns the
// function that reads the answer when it is accepted.
template <typename T, typename Bauen>
QFuture<std::optional<T>> frageDialog(QWidget* kontext, const QString& name, const QString& titel, Bauen bauen) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(titel);
    auto* layout = new QVBoxLayout(dialog);
    std::function<T()> lesen = bauen(dialog, layout);
    auto versprechen = std::make_shared<QPromise<std::optional<T>>>();
    versprechen->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, lesen](int ergebnis) {
        versprechen->addResult(ergebnis == QDialog::Accepted ? std::optional<T>(lesen()) : std::nullopt);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

const QRegularExpression& markdownMuster() {
    static const QRegularExpression muster(QStringLiteral(R"(^(#{1,6} |\s*[-*] |.*\*\*.+\*\*))"),
                                           QRegularExpression::MultilineOption);
    return muster;
}

}  // namespace

// ---- services --------------------------------------------------------------

namespace {

ScanSeite::Suche scannerSuche() {
    return [](std::function<void(const NetzScanner&)> gefunden, std::function<void()> fertig) {
        return netzgeraete::scannerImNetzSuchen(std::move(gefunden), std::move(fertig));
    };
}

}  // namespace

Dienste Dienste::standard() {
    // Services whose part is not built yet stay empty: the flows that need
    // them say so before they ask for files.
    Dienste d;
    d.passwortErfragen = &dokument_dialoge::passwortErfragen;
    d.zusammenfuehrenSeite = &ZusammenfuehrenSeite::zeigen;
    d.zusammenfuehren = [](const QList<DateiDaten>& dateien, const QString& name) {
        return seiten_bearbeitung::zusammenfuehren(dateien, name);
    };
    d.texterkennungErstellen = [] { return ocr::texterkennungErstellen(); };
    d.texterkennungSchliessen = [](std::shared_ptr<TextErkenner> erkenner) {
        return erkenner ? erkenner->schliessen() : fertig();
    };
    d.scanOeffnen = &scan_pdf::scanOeffnen;
    d.speichernOhneAnmerkungen = [](std::shared_ptr<PdfBearbeitung> b) {
        return dokument_speichern::speichern(*b, false).then([](const SpeicherErgebnis& e) { return e.pdf; });
    };
    d.udfZuPdf = &udf::udfZuPdf;
    d.textZuPdf = &scan_pdf::textZuPdf;
    d.bilderZuPdf = &scan_pdf::bilderZuPdf;
    d.rtfZuText = &text_umwandeln::rtfZuText;
    d.webseiteLaden = &text_umwandeln::webseiteLaden;
    d.htmlZuMarkdown = &text_umwandeln::htmlZuMarkdown;
    d.scanSeite = [](QWidget* kontext) { return ScanSeite::zeigen(kontext, scannerSuche()); };
    return d;
}

Dienste& dienste() {
    static Dienste d = Dienste::standard();
    return d;
}

// ---- files -----------------------------------------------------------------

QFuture<void> pdfOeffnen(QWidget* kontext) {
    const Ziel ziel(kontext);
    return nachEingabe(ziel, datei_dialoge::pdfOderUdfWaehlen(), [ziel](const std::optional<DateiDaten>& datei) {
        return datei ? dateiOeffnen(ziel, *datei) : fertig();
    });
}

QFuture<void> dateiOeffnen(QWidget* kontext, const DateiDaten& datei) {
    if (udf::istUdf(datei.name))
        return udfOeffnen(kontext, datei);
    if (datei.pfad) {
        // A file open in a tab is selected there, not read again.
        if (const std::optional<int> tab = offenerTab(*datei.pfad)) {
            Arbeitsbereich::instanz().waehlen(*tab);
            return fertig();
        }
    }
    const Ziel ziel(kontext);
    auto versuch = std::make_shared<int>(0);
    PasswortAbfrage passwort = [ziel, versuch, name = datei.name]() {
        if (!ziel)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        ++*versuch;
        return dienste().passwortErfragen(ziel, name, *versuch);
    };
    QFuture<void> laden = ladenUndZeigen(kontext, [datei, passwort](StatusMelden) {
        return mitGrund(alsDokument(datei.daten, datei.name, passwort, datei.pfad), {datei});
    });
    // Whatever the load's outcome, the file stands in the list. Noted while
    // the engine reads the file: the list's listeners rebuild (the start
    // page among them) and the settings are written.
    if (datei.pfad)
        Einstellungen::instanz().geoeffnet(*datei.pfad);
    return laden;
}

QFuture<void> udfOeffnen(QWidget* kontext, const DateiDaten& datei) {
    if (fehlt(kontext, static_cast<bool>(dienste().udfZuPdf),
              sprache::tr("Das Umwandeln von UDF-Dateien ist noch nicht verfügbar")))
        return fertig();
    QString basis = datei.name;
    if (basis.endsWith(QStringLiteral(".udf"), Qt::CaseInsensitive))
        basis.chop(4);
    const QString hinweis = sprache::tr("Keine gültige UDF-Datei");
    const QString status = sprache::tr("Wandle UDF in PDF um …");
    return ladenUndZeigen(kontext, [datei, basis, hinweis, status](StatusMelden melden) {
        melden(status);
        // Content that is no UDF document is told as such; other failures
        // pass unchanged.
        auto pdf = intern::sicher<QByteArray>([&] { return dienste().udfZuPdf(datei.daten, basis); })
                       .onFailed([hinweis](const FormatFehler&) -> QByteArray { throw _Hinweis(hinweis); });
        // Without a path: the document counts as new, saving asks for a name.
        return dann<GeladenesDokument>(pdf, [basis](const QByteArray& bytes) {
            return alsDokument(bytes, basis + QStringLiteral(".pdf"));
        });
    });
}

QFuture<void> leeresOeffnen(QWidget* kontext) {
    const QString name = sprache::tr("Neu.pdf");
    return ladenUndZeigen(kontext, [name](StatusMelden) {
        return dann<GeladenesDokument>(pdf_bearbeitung::leeresPdf(595.28, 841.89),
                                       [name](const QByteArray& pdf) { return alsDokument(pdf, name); });
    });
}

QFuture<void> bilderOeffnen(QWidget* kontext) {
    const Ziel ziel(kontext);
    if (fehlt(ziel, static_cast<bool>(dienste().bilderZuPdf),
              sprache::tr("Das Erstellen eines PDF aus Bildern ist noch nicht verfügbar")))
        return fertig();
    return nachEingabe(ziel, datei_dialoge::bildDateienWaehlen(), [ziel](const QList<QByteArray>& bilder) {
        if (bilder.isEmpty())
            return fertig();
        // Bytes only: without a resolution each page gets the A4 width.
        QList<ScanBild> seiten;
        for (const QByteArray& b : bilder)
            seiten << ScanBild{b, std::nullopt};
        const QString status = sprache::trn("Erstelle PDF aus {0} Bild …|Erstelle PDF aus {0} Bildern …", seiten.size(), {seiten.size()});
        const QString name = sprache::tr("Bilder.pdf");
        return ladenUndZeigen(ziel, [seiten, status, name](StatusMelden melden) {
            melden(status);
            return dann<GeladenesDokument>(intern::sicher<QByteArray>([&] { return dienste().bilderZuPdf(seiten); }),
                                           [name](const QByteArray& pdf) { return alsDokument(pdf, name); });
        });
    });
}

// ---- text ------------------------------------------------------------------

namespace {

// What the text flow gathers before it loads.
struct TextQuelle {
    std::optional<QString> text;
    QString titel;
    QString name;
    std::optional<bool> markdown;
};

// The text becomes a new tab, or "Kein Text gefunden".
QFuture<void> textLaden(const Ziel& ziel, const TextQuelle& quelle) {
    if (!ziel)
        return fertig();
    if (!quelle.text || quelle.text->trimmed().isEmpty())
        return melden(ziel, sprache::tr("Kein Text gefunden"));
    const bool markdown = quelle.markdown.value_or(markdownMuster().match(*quelle.text).hasMatch());
    return ladenUndZeigen(ziel, [quelle, markdown](StatusMelden) {
        return dann<GeladenesDokument>(
            intern::sicher<QByteArray>([&] { return dienste().textZuPdf(*quelle.text, markdown, quelle.titel); }),
            [name = quelle.name](const QByteArray& pdf) { return alsDokument(pdf, name); });
    });
}

// A cancelled dialog yields no text and so the message of textLaden.
QFuture<void> textAusDatei(const Ziel& ziel, TextQuelle quelle) {
    const QStringList endungen = {"txt", "md", "markdown", "csv", "log"};
    return nachEingabe(ziel, datei_dialoge::dateiWaehlen(endungen),
                       [ziel, quelle](const std::optional<BenannteDatei>& datei) mutable {
                           if (datei) {
                               // A document of an office program or any other
                               // binary file would be set as pages of garbage.
                               quelle.text = text_umwandeln::alsText(datei->daten);
                               if (!quelle.text)
                                   return melden(ziel, sprache::tr("{0} ist keine Textdatei", {datei->name}));
                           }
                           return textLaden(ziel, quelle);
                       });
}

QFuture<void> textAusRtf(const Ziel& ziel, TextQuelle quelle) {
    if (fehlt(ziel, static_cast<bool>(dienste().rtfZuText),
              sprache::tr("Das Umwandeln von RTF-Dateien ist noch nicht verfügbar")))
        return fertig();
    return nachEingabe(ziel, datei_dialoge::textWaehlen({QStringLiteral("rtf")}),
                       [ziel, quelle](const std::optional<QString>& rtf) mutable {
                           if (!rtf)
                               return fertig();
                           try {
                               quelle.text = dienste().rtfZuText(*rtf);
                           } catch (const FormatFehler&) {
                               return melden(ziel, sprache::tr("Die Datei ist kein RTF"));
                           } catch (...) {
                               return melden(ziel, fehlerText(std::current_exception()));
                           }
                           quelle.name = sprache::tr("RTF.pdf");
                           quelle.markdown = false;
                           return textLaden(ziel, quelle);
                       });
}

QFuture<void> textAusWebseite(const Ziel& ziel, TextQuelle quelle) {
    if (fehlt(ziel, dienste().webseiteLaden && dienste().htmlZuMarkdown,
              sprache::tr("Das Laden von Webseiten ist noch nicht verfügbar")))
        return fertig();
    return nachEingabe(ziel, _adresseErfragen(ziel), [ziel, quelle](const std::optional<QString>& eingabe) {
        if (!eingabe)
            return fertig();
        const std::optional<QUrl> adresse = text_umwandeln::webAdresse(*eingabe);
        if (!adresse)
            return melden(ziel, sprache::tr("Keine gültige Webadresse"));
        // Any failure of loading or reading the page is told as such.
        // A page of megabytes takes a while to reduce: off this thread; its
        // failure is caught once the reduction has come back here.
        auto seite =
            zukunft::danachImPool(intern::sicher<QString>([&] { return dienste().webseiteLaden(*adresse); }),
                                  [reduzieren = dienste().htmlZuMarkdown](const QString& html) { return reduzieren(html); })
                .onFailed(QCoreApplication::instance(), []() -> text_umwandeln::MarkdownSeite {
                    throw _Hinweis(
                        sprache::tr("Webseite nicht geladen: {0}", {fehlerText(std::current_exception())}));
                });
        return nachEingabe(ziel, seite, [ziel, quelle, host = adresse->host()](
                                            const text_umwandeln::MarkdownSeite& gelesen) mutable {
            quelle.text = gelesen.text;
            if (!gelesen.titel.isEmpty())
                quelle.titel = gelesen.titel;
            quelle.name = export_::sichererDateiname(host) + QStringLiteral(".pdf");
            quelle.markdown = true;
            return textLaden(ziel, quelle);
        });
    });
}

}  // namespace

QFuture<void> textAlsPdfOeffnen(QWidget* kontext) {
    const Ziel ziel(kontext);
    if (fehlt(ziel, static_cast<bool>(dienste().textZuPdf),
              sprache::tr("Das Erstellen eines PDF aus Text ist noch nicht verfügbar")))
        return fertig();
    return nachEingabe(ziel, _textQuelleWaehlen(ziel), [ziel](const std::optional<QString>& wahl) {
        if (!wahl)
            return fertig();
        const TextQuelle quelle{std::nullopt, sprache::tr("Text"), sprache::tr("Text.pdf"), std::nullopt};
        if (*wahl == u"datei")
            return textAusDatei(ziel, quelle);
        if (*wahl == u"rtf")
            return textAusRtf(ziel, quelle);
        if (*wahl == u"web")
            return textAusWebseite(ziel, quelle);
        TextQuelle ausAblage = quelle;
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty())
            ausAblage.text = text;
        return textLaden(ziel, ausAblage);
    });
}

QFuture<std::optional<QString>> _textQuelleWaehlen(QWidget* kontext) {
    return frageDialog<QString>(kontext, QStringLiteral("text_quelle_dialog"), sprache::tr("PDF aus Text"),
                                [](QDialog* dialog, QVBoxLayout* layout) {
                                    auto gewaehlt = std::make_shared<QString>();
                                    const QList<std::tuple<QString, const char*, const char*>> eintraege = {
                                        {sprache::tr("Textdatei oder Markdown wählen …"), "text_datei", "datei"},
                                        {sprache::tr("Text aus der Zwischenablage"), "text_zwischenablage",
                                         "zwischenablage"},
                                        {sprache::tr("RTF-Datei wählen …"), "text_rtf", "rtf"},
                                        {sprache::tr("Webseite (Adresse) …"), "text_webseite", "web"},
                                    };
                                    for (const auto& [text, schluessel, wort] : eintraege) {
                                        auto* knopf = new QPushButton(text, dialog);
                                        knopf->setObjectName(QString::fromLatin1(schluessel));
                                        knopf->setAutoDefault(false);
                                        knopf->setFlat(true);
                                        knopf->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
                                        QObject::connect(knopf, &QPushButton::clicked, dialog,
                                                         [dialog, gewaehlt, w = QString::fromLatin1(wort)] {
                                                             *gewaehlt = w;
                                                             dialog->accept();
                                                         });
                                        layout->addWidget(knopf);
                                    }
                                    return [gewaehlt] { return *gewaehlt; };
                                });
}

QFuture<std::optional<QString>> _adresseErfragen(QWidget* kontext) {
    return frageDialog<QString>(
        kontext, QStringLiteral("web_dialog"), sprache::tr("PDF aus Webseite"),
        [](QDialog* dialog, QVBoxLayout* layout) {
            dialog->setMinimumWidth(420);
            auto* feld = new QLineEdit(dialog);
            feld->setObjectName(QStringLiteral("web_adresse"));
            feld->setPlaceholderText(QStringLiteral("https://www.example.com"));
            feld->setInputMethodHints(Qt::ImhUrlCharactersOnly);
            auto* erklaerung = new QLabel(sprache::tr("Übernommen werden Text, Überschriften und Listen"), dialog);
            erklaerung->setWordWrap(true);
            auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
            abbrechen->setAutoDefault(false);
            auto* laden = new QPushButton(sprache::tr("Laden"), dialog);
            laden->setObjectName(QStringLiteral("web_ok"));
            laden->setDefault(true);
            QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
            QObject::connect(laden, &QPushButton::clicked, dialog, &QDialog::accept);
            QObject::connect(feld, &QLineEdit::returnPressed, dialog, &QDialog::accept);
            auto* knoepfe = new QHBoxLayout;
            knoepfe->addStretch(1);
            knoepfe->addWidget(abbrechen);
            knoepfe->addWidget(laden);
            layout->addWidget(feld);
            layout->addWidget(erklaerung);
            layout->addLayout(knoepfe);
            feld->setFocus();
            // Read before the dialog and its field are deleted.
            return [feld] { return feld->text(); };
        });
}

// ---- merging and scanning --------------------------------------------------

QFuture<void> pdfsZusammenfuehren(QWidget* kontext) {
    const Ziel ziel(kontext);
    if (fehlt(ziel, dienste().zusammenfuehrenSeite && dienste().zusammenfuehren,
              sprache::tr("Das Zusammenführen ist noch nicht verfügbar")))
        return fertig();
    return nachEingabe(ziel, datei_dialoge::pdfsWaehlen(), [ziel](const QList<DateiDaten>& dateien) {
        return dateien.isEmpty() ? fertig() : dateienZusammenfuehren(ziel, dateien);
    });
}

QFuture<void> dateienZusammenfuehren(QWidget* kontext, const QList<DateiDaten>& dateien) {
    const Ziel ziel(kontext);
    if (fehlt(ziel, dienste().zusammenfuehrenSeite && dienste().zusammenfuehren,
              sprache::tr("Das Zusammenführen ist noch nicht verfügbar")))
        return fertig();
    auto seite = intern::sicher<std::optional<QList<DateiDaten>>>(
        [&] { return dienste().zusammenfuehrenSeite(kontext, dateien); });
    return nachEingabe(ziel, seite, [ziel](const std::optional<QList<DateiDaten>>& liste) {
        if (!liste || liste->isEmpty())
            return fertig();
        const QList<DateiDaten> endgueltig = *liste;
        const QString name = sprache::tr("Zusammengeführt.pdf");
        return ladenUndZeigen(ziel, [endgueltig, name](StatusMelden) {
            // One file is shown as it is; a real merge starts the editor
            // without a rendered view.
            const std::optional<QByteArray> ansicht =
                endgueltig.size() == 1 ? std::optional(endgueltig.first().daten) : std::nullopt;
            return mitGrund(dann<GeladenesDokument>(intern::sicher<std::shared_ptr<PdfBearbeitung>>(
                                                        [&] { return dienste().zusammenfuehren(endgueltig, name); }),
                                                    [ansicht](std::shared_ptr<PdfBearbeitung> b) {
                                                        return QtFuture::makeReadyFuture(
                                                            GeladenesDokument{ansicht, std::move(b)});
                                                    }),
                            endgueltig);
        });
    });
}

namespace {

QFuture<GeladenesDokument> scanAuftrag(const QList<ScanBild>& bilder, StatusMelden melden,
                                       std::shared_ptr<QString> hinweis) {
    // One recogniser for the whole job, released on every path before the
    // job ends.
    const std::shared_ptr<TextErkenner> erkenner = dienste().texterkennungErstellen();
    auto ergebnis = std::make_shared<QPromise<GeladenesDokument>>();
    ergebnis->start();
    auto fortschritt = [melden](int seite, int anzahl) {
        melden(sprache::tr("Texterkennung Seite {0} von {1}", {seite, anzahl}));
    };
    auto geoeffnet = intern::sicher<std::shared_ptr<PdfBearbeitung>>(
        [&] { return dienste().scanOeffnen(bilder, erkenner, fortschritt, scan_pdf::scanName()); });
    auto gespeichert = dann<GeladenesDokument>(geoeffnet, [hinweis](std::shared_ptr<PdfBearbeitung> b) {
        // Pages the recognition failed on are opened all the same, and named.
        QStringList ohne;
        for (int seite : scan_pdf::seitenOhneText(*b))
            ohne << QString::number(seite);
        if (!ohne.isEmpty())
            *hinweis = sprache::tr("Ohne erkannten Text: Seite {0}", {ohne.join(QStringLiteral(", "))});
        // The shown bytes are the scan without the system's own annotations;
        // a failed save releases the document again.
        auto mitBytes = std::make_shared<QPromise<GeladenesDokument>>();
        mitBytes->start();
        wennFertig(intern::sicher<QByteArray>([&] { return dienste().speichernOhneAnmerkungen(b); }),
                   [mitBytes, b](QFuture<QByteArray> f) {
                       if (f.resultCount() > 0) {
                           mitBytes->addResult(GeladenesDokument{f.result(), b});
                           mitBytes->finish();
                           return;
                       }
                       std::exception_ptr fehler;
                       try {
                           f.waitForFinished();
                       } catch (...) {
                           fehler = std::current_exception();
                       }
                       wennFertig(b->dispose(), [mitBytes, fehler](QFuture<void>) {
                           if (fehler)
                               mitBytes->setException(fehler);
                           else
                               mitBytes->future().cancel();
                           mitBytes->finish();
                       });
                   });
        return mitBytes->future();
    });
    wennFertig(gespeichert, [ergebnis, erkenner](QFuture<GeladenesDokument> f) {
        wennFertig(intern::sicher<void>([&] { return dienste().texterkennungSchliessen(erkenner); }),
                   [ergebnis, f](QFuture<void>) { intern::weitergeben(f, *ergebnis); });
    });
    return ergebnis->future();
}

}  // namespace

QFuture<void> scannen(QWidget* kontext) {
    const Ziel ziel(kontext);
    const Dienste& d = dienste();
    if (fehlt(ziel,
              d.scanSeite && d.texterkennungErstellen && d.texterkennungSchliessen && d.scanOeffnen &&
                  d.speichernOhneAnmerkungen,
              sprache::tr("Das Scannen ist noch nicht verfügbar")))
        return fertig();
    auto seite = intern::sicher<std::optional<QList<ScanBild>>>([&] { return dienste().scanSeite(kontext); });
    return nachEingabe(ziel, seite, [ziel](const std::optional<QList<ScanBild>>& bilder) {
        if (!bilder || bilder->isEmpty())
            return fertig();
        auto hinweis = std::make_shared<QString>();
        QFuture<void> geladen = ladenUndZeigen(
            ziel, [bilder = *bilder, hinweis](StatusMelden melden) { return scanAuftrag(bilder, melden, hinweis); });
        auto versprechen = std::make_shared<QPromise<void>>();
        versprechen->start();
        wennFertig(geladen, [ziel, hinweis, versprechen](QFuture<void> f) {
            if (!hinweis->isEmpty())
                melden(ziel, *hinweis);
            intern::weitergeben(f, *versprechen);
        });
        return versprechen->future();
    });
}

}  // namespace velmor::arbeitsbereich
