#pragma once
// Batch signing: annotations selected on one page of the open document (a
// placed handwritten signature, typically) put on the same place of many
// other PDF files, each opened as an edit model of its own and saved anew.

#include "data/anmerkungen/anmerkung.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmor {

// What batch signing carries over to other PDFs: the selected annotations
// (the primary one first), the size of their page before its rotation,
// that page's index and its display rotation in clockwise quarter turns.
struct SammelVorlage {
    QList<AnmerkungPtr> anmerkungen;
    double breite = 0;
    double hoehe = 0;
    int seite = 0;
    int drehung = 0;
};

// Which pages of each file get the annotations.
enum class SammelSeite { gleicheNummer, ersteSeite, letzteSeite, alleSeiten };

struct SammelDatei {
    QByteArray daten;
    QString name;
};

// The saved bytes under the output name, or the reason and the file's own
// name.
struct SammelErgebnis {
    std::optional<QByteArray> daten;
    std::optional<QString> fehler;
    QString name;
};

namespace sammel_unterschrift {

// Number of the file (from 1), number of files, its name.
using Fortschritt = std::function<void(int nummer, int anzahl, const QString& name)>;

// One file after the other: opened without a password (a protected file
// fails), the annotations placed on the target pages, saved (flattened
// into the page content with `abflachen`) under the name with `zusatz`
// before ".pdf". A file that fails is reported by its result, and the
// others go on. A file carrying a certificate signature that the save would
// break is left as it is and reported. Start on the application's thread.
QFuture<QList<SammelErgebnis>> sammelUnterschreiben(QList<SammelDatei> dateien, SammelVorlage vorlage,
                                                    bool abflachen, Fortschritt fortschritt, SammelSeite wo,
                                                    QString zusatz);

// The 0-based target pages in a file of `anzahl` pages for a template on
// page `seite`: the same index (or the last page of a shorter file), the
// first, the last or every page; none for a file without pages.
QList<int> sammelZielseiten(SammelSeite wo, int seite, int anzahl);

// The annotations for a page of another size: copies without replies,
// moved as a group so that it keeps its distance to the nearest corner.
QList<AnmerkungPtr> sammelAnpassen(const QList<AnmerkungPtr>& anmerkungen, double zielBreite, double zielHoehe,
                                   double quellBreite, double quellHoehe);

// "Vertrag.PDF" + "_unterschrieben" → "Vertrag_unterschrieben.pdf"; a name
// without ".pdf" keeps all of it.
QString ausgabeName(const QString& name, const QString& zusatz);

}  // namespace sammel_unterschrift

}  // namespace velmor
