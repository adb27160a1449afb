#pragma once
// How the failed load of one file among several is told.

#include <QString>
#include <exception>

namespace velmor::dokument_laden {

// A failed load told with the name of the file at fault: one that needs a
// password and one the engine refuses say which file it was, for the user
// of a merge has several in mind. Any other failure is passed on as it was.
std::exception_ptr mitDateiname(std::exception_ptr fehler, const QString& name);

}  // namespace velmor::dokument_laden
