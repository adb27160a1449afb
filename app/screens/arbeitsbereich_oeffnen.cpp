// The open flows of the workspace: each gathers its input in the foreground
// (file dialogs, small choice dialogs, the merge and scan screens) and then
// hands one load job to arbeitsbereich::ladenUndZeigen.

#include "screens/arbeitsbereich.h"

#include "data/einstellungen.h"
#include "data/export.h"
#include "data/fehler.h"
#include "data/pdf_bearbeitung.h"
#include "data/udf.h"
#include "l10n/sprache.h"
#include "screens/arbeitsbereich_intern.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dokument_dialoge.h"
#include "widgets/meldungsleiste.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace velmor::arbeitsbereich {

using intern::dann;
using intern::wennFertig;

namespace {

using Ziel = QPointer<QWidget>;

QFuture<void> fertig() { return QtFuture::makeReadyFuture(); }

template <typename T>
QFuture<T> nochNicht(const QString& was) {
    return QtFuture::makeExceptionalFuture<T>(
        std::make_exception_ptr(ZustandsFehler(was + QStringLiteral(" ist noch nicht verfügbar"))));
}

// A flow that ends when `schritt` has ended; `schritt` gets the promise.
template <typename F>
QFuture<void> ablauf(F schritt) {
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    schritt(versprechen);
    return versprechen->future();
}

// Hands the finished future of a later flow step to the flow's promise.
void endetMit(const std::shared_ptr<QPromise<void>>& versprechen, QFuture<void> schritt) {
    wennFertig(schritt, [versprechen](QFuture<void> f) { intern::weitergeben(f, *versprechen); });
}

// The answer of a foreground step: its value, or none with the failure
// shown as a message bar (when the screen is still there).
template <typename T>
std::optional<T> antwort(QFuture<T> f, const Ziel& ziel) {
    try {
        if (f.resultCount() > 0)
            return f.result();
        f.waitForFinished();
    } catch (...) {
        if (ziel)
            meldungsleiste::zeigen(ziel, fehlerText(std::current_exception()));
    }
    return std::nullopt;
}

// Opens PDF bytes as a new model and pairs it with the bytes to show.
QFuture<GeladenesDokument> alsDokument(const QByteArray& pdf, const QString& name, PasswortAbfrage passwort = {},
                                       const std::optional<QString>& pfad = std::nullopt) {
    return dann<GeladenesDokument>(PdfBearbeitung::oeffnen(pdf, name, std::move(passwort), pfad),
                                   [pdf](std::shared_ptr<PdfBearbeitung> b) {
                                       return QtFuture::makeReadyFuture(GeladenesDokument{pdf, std::move(b)});
                                   });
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

Dienste Dienste::standard() {
    Dienste d;
    d.passwortErfragen = &dokument_dialoge::passwortErfragen;
    d.zusammenfuehrenSeite = [](QWidget*, const QList<DateiDaten>&) {
        return nochNicht<std::optional<QList<DateiDaten>>>(QStringLiteral("Das Zusammenführen"));
    };
    d.zusammenfuehren = [](const QList<DateiDaten>&, const QString&) {
        return nochNicht<std::shared_ptr<PdfBearbeitung>>(QStringLiteral("Das Zusammenführen"));
    };
    d.scanSeite = [](QWidget*) { return nochNicht<std::optional<QList<ScanBild>>>(QStringLiteral("Das Scannen")); };
    d.texterkennungErstellen = []() -> std::shared_ptr<TextErkenner> {
        throw ZustandsFehler(QStringLiteral("Die Texterkennung ist noch nicht verfügbar"));
    };
    d.texterkennungSchliessen = [](std::shared_ptr<TextErkenner>) { return fertig(); };
    d.scanOeffnen = [](const QList<ScanBild>&, std::shared_ptr<TextErkenner>, std::function<void(int, int)>,
                       const QString&) {
        return nochNicht<std::shared_ptr<PdfBearbeitung>>(QStringLiteral("Das Scannen"));
    };
    d.speichernOhneAnmerkungen = [](std::shared_ptr<PdfBearbeitung>) {
        return nochNicht<QByteArray>(QStringLiteral("Das Speichern"));
    };
    d.udfZuPdf = &udf::udfZuPdf;
    d.textZuPdf = &scan_pdf::textZuPdf;
    d.bilderZuPdf = &scan_pdf::bilderZuPdf;
    d.rtfZuText = &text_umwandeln::rtfZuText;
    d.webseiteLaden = &text_umwandeln::webseiteLaden;
    d.htmlZuMarkdown = &text_umwandeln::htmlZuMarkdown;
    return d;
}

Dienste& dienste() {
    static Dienste d = Dienste::standard();
    return d;
}

// ---- files -----------------------------------------------------------------

QFuture<void> pdfOeffnen(QWidget* kontext) {
    const Ziel ziel(kontext);
    return ablauf([ziel](auto versprechen) {
        wennFertig(datei_dialoge::pdfOderUdfWaehlen(), [ziel, versprechen](QFuture<std::optional<DateiDaten>> f) {
            const auto datei = antwort(f, ziel);
            if (!ziel || !datei || !*datei) {
                versprechen->finish();
                return;
            }
            endetMit(versprechen, dateiOeffnen(ziel, **datei));
        });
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
        // Before loading: a file that then fails still stands in the list.
        Einstellungen::instanz().geoeffnet(*datei.pfad);
    }
    const Ziel ziel(kontext);
    auto versuch = std::make_shared<int>(0);
    PasswortAbfrage passwort = [ziel, versuch, name = datei.name]() {
        if (!ziel)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        ++*versuch;
        return dienste().passwortErfragen(ziel, name, *versuch);
    };
    return ladenUndZeigen(kontext, [datei, passwort](StatusMelden) {
        return alsDokument(datei.daten, datei.name, passwort, datei.pfad);
    });
}

QFuture<void> udfOeffnen(QWidget* kontext, const DateiDaten& datei) {
    QString basis = datei.name;
    if (basis.endsWith(QStringLiteral(".udf"), Qt::CaseInsensitive))
        basis.chop(4);
    const QString hinweis = sprache::tr("Keine gültige UDF-Datei");
    const QString status = sprache::tr("Wandle UDF in PDF um …");
    return ladenUndZeigen(kontext, [datei, basis, hinweis, status](StatusMelden melden) {
        melden(status);
        auto pdf = std::make_shared<QPromise<QByteArray>>();
        pdf->start();
        wennFertig(intern::sicher<QByteArray>([&] { return dienste().udfZuPdf(datei.daten, basis); }),
                   [pdf, hinweis](QFuture<QByteArray> f) {
                       try {
                           if (f.resultCount() > 0) {
                               pdf->addResult(f.result());
                           } else {
                               f.waitForFinished();
                               pdf->future().cancel();
                           }
                       } catch (const FormatFehler&) {
                           pdf->setException(std::make_exception_ptr(_Hinweis(hinweis)));
                       } catch (...) {
                           pdf->setException(std::current_exception());
                       }
                       pdf->finish();
                   });
        // Without a path: the document counts as new, saving asks for a name.
        return dann<GeladenesDokument>(pdf->future(), [basis](const QByteArray& bytes) {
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
    return ablauf([ziel](auto versprechen) {
        wennFertig(datei_dialoge::bildDateienWaehlen(), [ziel, versprechen](QFuture<QList<QByteArray>> f) {
            const auto bilder = antwort(f, ziel);
            if (!ziel || !bilder || bilder->isEmpty()) {
                versprechen->finish();
                return;
            }
            // Bytes only: without a resolution each page gets the A4 width.
            QList<ScanBild> seiten;
            for (const QByteArray& b : *bilder)
                seiten << ScanBild{b, std::nullopt};
            const QString status = sprache::tr("Erstelle PDF aus {0} Bild(ern) …", {seiten.size()});
            const QString name = sprache::tr("Bilder.pdf");
            endetMit(versprechen, ladenUndZeigen(ziel, [seiten, status, name](StatusMelden melden) {
                         melden(status);
                         return dann<GeladenesDokument>(
                             intern::sicher<QByteArray>([&] { return dienste().bilderZuPdf(seiten); }),
                             [name](const QByteArray& pdf) { return alsDokument(pdf, name); });
                     }));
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

// Step 4 on: the text becomes a new tab, or "Kein Text gefunden".
void textLaden(const Ziel& ziel, TextQuelle quelle, const std::shared_ptr<QPromise<void>>& versprechen) {
    if (!ziel) {
        versprechen->finish();
        return;
    }
    if (!quelle.text || quelle.text->trimmed().isEmpty()) {
        meldungsleiste::zeigen(ziel, sprache::tr("Kein Text gefunden"));
        versprechen->finish();
        return;
    }
    const bool markdown = quelle.markdown.value_or(markdownMuster().match(*quelle.text).hasMatch());
    endetMit(versprechen, ladenUndZeigen(ziel, [quelle, markdown](StatusMelden) {
                 return dann<GeladenesDokument>(
                     intern::sicher<QByteArray>(
                         [&] { return dienste().textZuPdf(*quelle.text, markdown, quelle.titel); }),
                     [name = quelle.name](const QByteArray& pdf) { return alsDokument(pdf, name); });
             }));
}

void textAusDatei(const Ziel& ziel, TextQuelle quelle, const std::shared_ptr<QPromise<void>>& versprechen) {
    const QStringList endungen = {"txt", "md", "markdown", "csv", "log"};
    wennFertig(datei_dialoge::textWaehlen(endungen),
               [ziel, quelle, versprechen](QFuture<std::optional<QString>> f) mutable {
                   // A cancelled dialog yields no text and so the message.
                   if (const auto text = antwort(f, ziel))
                       quelle.text = *text;
                   else if (f.resultCount() == 0) {
                       versprechen->finish();
                       return;
                   }
                   textLaden(ziel, quelle, versprechen);
               });
}

void textAusRtf(const Ziel& ziel, TextQuelle quelle, const std::shared_ptr<QPromise<void>>& versprechen) {
    wennFertig(datei_dialoge::textWaehlen({QStringLiteral("rtf")}),
               [ziel, quelle, versprechen](QFuture<std::optional<QString>> f) mutable {
                   const auto rtf = antwort(f, ziel);
                   if (!ziel || !rtf || !*rtf) {
                       versprechen->finish();
                       return;
                   }
                   try {
                       quelle.text = dienste().rtfZuText(**rtf);
                   } catch (const FormatFehler&) {
                       meldungsleiste::zeigen(ziel, sprache::tr("Die Datei ist kein RTF"));
                       versprechen->finish();
                       return;
                   } catch (...) {
                       meldungsleiste::zeigen(ziel, fehlerText(std::current_exception()));
                       versprechen->finish();
                       return;
                   }
                   quelle.name = sprache::tr("RTF.pdf");
                   quelle.markdown = false;
                   textLaden(ziel, quelle, versprechen);
               });
}

void textAusWebseite(const Ziel& ziel, TextQuelle quelle, const std::shared_ptr<QPromise<void>>& versprechen) {
    wennFertig(_adresseErfragen(ziel), [ziel, quelle, versprechen](QFuture<std::optional<QString>> f) mutable {
        const auto eingabe = antwort(f, ziel);
        if (!ziel || !eingabe || !*eingabe) {
            versprechen->finish();
            return;
        }
        const std::optional<QUrl> adresse = text_umwandeln::webAdresse(**eingabe);
        if (!adresse) {
            meldungsleiste::zeigen(ziel, sprache::tr("Keine gültige Webadresse"));
            versprechen->finish();
            return;
        }
        wennFertig(intern::sicher<QString>([&] { return dienste().webseiteLaden(*adresse); }),
                   [ziel, quelle, versprechen, adresse](QFuture<QString> geladen) mutable {
                       if (!ziel) {
                           versprechen->finish();
                           return;
                       }
                       try {
                           if (geladen.resultCount() == 0) {
                               geladen.waitForFinished();
                               versprechen->finish();
                               return;
                           }
                           const text_umwandeln::MarkdownSeite seite = dienste().htmlZuMarkdown(geladen.result());
                           quelle.text = seite.text;
                           if (!seite.titel.isEmpty())
                               quelle.titel = seite.titel;
                       } catch (...) {
                           meldungsleiste::zeigen(
                               ziel, sprache::tr("Webseite nicht geladen: {0}", {fehlerText(std::current_exception())}));
                           versprechen->finish();
                           return;
                       }
                       quelle.name = export_::sichererDateiname(adresse->host()) + QStringLiteral(".pdf");
                       quelle.markdown = true;
                       textLaden(ziel, quelle, versprechen);
                   });
    });
}

}  // namespace

QFuture<void> textAlsPdfOeffnen(QWidget* kontext) {
    const Ziel ziel(kontext);
    return ablauf([ziel](auto versprechen) {
        wennFertig(_textQuelleWaehlen(ziel), [ziel, versprechen](QFuture<std::optional<QString>> f) {
            const auto wahl = antwort(f, ziel);
            if (!ziel || !wahl || !*wahl) {
                versprechen->finish();
                return;
            }
            TextQuelle quelle{std::nullopt, sprache::tr("Text"), sprache::tr("Text.pdf"), std::nullopt};
            const QString& q = **wahl;
            if (q == u"datei") {
                textAusDatei(ziel, quelle, versprechen);
            } else if (q == u"zwischenablage") {
                const QString text = QGuiApplication::clipboard()->text();
                if (!text.isEmpty())
                    quelle.text = text;
                textLaden(ziel, quelle, versprechen);
            } else if (q == u"rtf") {
                textAusRtf(ziel, quelle, versprechen);
            } else {
                textAusWebseite(ziel, quelle, versprechen);
            }
        });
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
        kontext, QStringLiteral("web_dialog"), sprache::tr("PDF aus Webseite"), [](QDialog* dialog, QVBoxLayout* layout) {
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
    return ablauf([ziel](auto versprechen) {
        wennFertig(datei_dialoge::pdfsWaehlen(), [ziel, versprechen](QFuture<QList<DateiDaten>> f) {
            const auto dateien = antwort(f, ziel);
            if (!ziel || !dateien || dateien->isEmpty()) {
                versprechen->finish();
                return;
            }
            endetMit(versprechen, dateienZusammenfuehren(ziel, *dateien));
        });
    });
}

QFuture<void> dateienZusammenfuehren(QWidget* kontext, const QList<DateiDaten>& dateien) {
    const Ziel ziel(kontext);
    return ablauf([ziel, dateien](auto versprechen) {
        auto seite = intern::sicher<std::optional<QList<DateiDaten>>>(
            [&] { return dienste().zusammenfuehrenSeite(ziel, dateien); });
        wennFertig(seite, [ziel, versprechen](QFuture<std::optional<QList<DateiDaten>>> f) {
            const auto liste = antwort(f, ziel);
            if (!ziel || !liste || !*liste || (*liste)->isEmpty()) {
                versprechen->finish();
                return;
            }
            const QList<DateiDaten> endgueltig = **liste;
            const QString name = sprache::tr("Zusammengeführt.pdf");
            endetMit(versprechen, ladenUndZeigen(ziel, [endgueltig, name](StatusMelden) {
                         // One file is shown as it is; a real merge starts the
                         // editor without a rendered view.
                         const std::optional<QByteArray> ansicht =
                             endgueltig.size() == 1 ? std::optional(endgueltig.first().daten) : std::nullopt;
                         return dann<GeladenesDokument>(
                             intern::sicher<std::shared_ptr<PdfBearbeitung>>(
                                 [&] { return dienste().zusammenfuehren(endgueltig, name); }),
                             [ansicht](std::shared_ptr<PdfBearbeitung> b) {
                                 return QtFuture::makeReadyFuture(GeladenesDokument{ansicht, std::move(b)});
                             });
                     }));
        });
    });
}

namespace {

QFuture<GeladenesDokument> scanAuftrag(const QList<ScanBild>& bilder, StatusMelden melden) {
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
    auto gespeichert = dann<GeladenesDokument>(geoeffnet, [](std::shared_ptr<PdfBearbeitung> b) {
        // The shown bytes are the scan without the system's own annotations;
        // a failed save releases the document again.
        auto fertig = std::make_shared<QPromise<GeladenesDokument>>();
        fertig->start();
        wennFertig(intern::sicher<QByteArray>([&] { return dienste().speichernOhneAnmerkungen(b); }),
                   [fertig, b](QFuture<QByteArray> f) {
                       if (f.resultCount() > 0) {
                           fertig->addResult(GeladenesDokument{f.result(), b});
                           fertig->finish();
                           return;
                       }
                       std::exception_ptr fehler;
                       try {
                           f.waitForFinished();
                       } catch (...) {
                           fehler = std::current_exception();
                       }
                       wennFertig(b->dispose(), [fertig, fehler](QFuture<void>) {
                           if (fehler)
                               fertig->setException(fehler);
                           else
                               fertig->future().cancel();
                           fertig->finish();
                       });
                   });
        return fertig->future();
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
    return ablauf([ziel](auto versprechen) {
        auto seite = intern::sicher<std::optional<QList<ScanBild>>>([&] { return dienste().scanSeite(ziel); });
        wennFertig(seite, [ziel, versprechen](QFuture<std::optional<QList<ScanBild>>> f) {
            const auto bilder = antwort(f, ziel);
            if (!ziel || !bilder || !*bilder || (*bilder)->isEmpty()) {
                versprechen->finish();
                return;
            }
            endetMit(versprechen, ladenUndZeigen(ziel, [bilder = **bilder](StatusMelden melden) {
                         return scanAuftrag(bilder, melden);
                     }));
        });
    });
}

}  // namespace velmor::arbeitsbereich
