#pragma once
// Helpers shared by the test programs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

namespace velmor::test {

// The one widget below `wurzel` whose objectName is `schluessel`; fails the
// current test (and returns nullptr) when there is none or more than one.
QWidget* element(QWidget* wurzel, const QString& schluessel);

template <typename T>
T* element(QWidget* wurzel, const QString& schluessel) {
    return qobject_cast<T*>(element(wurzel, schluessel));
}

// A small valid PDF: one page per text, each page `breite` by `hoehe`
// points, showing its text in Helvetica. The cross-reference table is exact.
QByteArray pdfMitSeiten(const QStringList& texte, double breite = 595, double hoehe = 842);

// Writes PDF objects (the texts between "N 0 obj" and "endobj", numbered
// from 1) into a complete file with an exact cross-reference table;
// object 1 must be the catalog.
QByteArray pdfAusObjekten(const QList<QByteArray>& objekte);

// Writes pdfMitSeiten({name}) as the file `name` in `ordner`; its path.
QString pdfDateiAnlegen(const QString& ordner, const QString& name);

// A number for PDF syntax with two decimals.
QByteArray pdfZahl(double wert);

// One page of pdfAusSeiten: its media box size, /Rotate, content stream
// (Helvetica is /F1) and extra entries of its page dictionary (/CropBox,
// /Annots, …; object numbers from `ersteFreieNummer` of pdfAusSeiten on are
// free for extra objects).
struct TestSeite {
    double breite = 595;
    double hoehe = 842;
    int drehung = 0;
    QByteArray inhalt;
    QByteArray zusatz;
};

// A PDF of the pages, with `extra` objects appended after them (numbered
// from ersteFreieNummer(seiten.size()) on).
QByteArray pdfAusSeiten(const QList<TestSeite>& seiten, const QList<QByteArray>& extra = {});
int ersteFreieNummer(qsizetype seitenAnzahl);

// A content stream that shows `text` in Helvetica `groesse` at (x, y).
QByteArray textInhalt(const QString& text, double x, double y, double groesse = 12);

// Writes `inhalt` into the file `name` in `ordner` and gives its path.
QString dateiSchreiben(const QString& ordner, const QString& name, const QByteArray& inhalt);

// Whether a text reads as German: an umlaut or ß (when `umlaute`; Turkish
// has some of them too), or, in a text of two or more words, one of the
// small words German cannot do without. Words in capitals (MIT, PDF) are
// names; a single word with "_" is a key.
bool liestSichDeutsch(const QString& text, bool umlaute = true);

// The folder of the source tree, to read sources and fixtures.
QString quellOrdner();

// A file's bytes, empty when it cannot be read; writing one fails the test
// when the file cannot be opened.
QByteArray dateiLesen(const QString& pfad);
void dateiSchreiben(const QString& pfad, const QByteArray& daten);
// tests/fixtures of the source tree.
QString fixturesOrdner();

// The first of the paths that names a readable file: its bytes and path;
// empty paths are passed over. None when no path can be read.
std::optional<std::pair<QByteArray, QString>> ersteLesbareDatei(const QStringList& pfade);

// Seconds qpdf takes to copy the file (`qpdf in.pdf out.pdf`), the reference
// of the saving benchmarks: the file at `pfad`, else the bytes written to a
// temporary first (not timed). 0 when qpdf is not installed.
double qpdfKopierZeit(const QByteArray& pdf, const QString& pfad = {});

// Runs this test program again as a child with `argumente` (a gtest
// filter, platform options) and the variable `schalter` set to `wert`,
// which tells the child test that it is the child. Its merged output,
// whether it ended in time, and whether one test passed.
struct KindLauf {
    bool fertig = false;
    int code = -1;
    QString ausgabe;
    bool bestanden() const { return fertig && code == 0 && ausgabe.contains(QStringLiteral("[  PASSED  ] 1 test")); }
};
KindLauf kindLaufen(const QStringList& argumente, const char* schalter, const QString& wert = QStringLiteral("1"));

// Sets an environment variable for its lifetime and then puts back what it
// was (unset again when it was unset), also when a test ends early.
class UmgebungSetzen {
public:
    UmgebungSetzen(const char* name, const QByteArray& wert);
    ~UmgebungSetzen();
    UmgebungSetzen(const UmgebungSetzen&) = delete;
    UmgebungSetzen& operator=(const UmgebungSetzen&) = delete;

private:
    const char* _name;
    std::optional<QByteArray> _vorher;
};

}  // namespace velmor::test
