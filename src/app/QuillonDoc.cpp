#include "app/QuillonDoc.h"

CQuillonDoc::CQuillonDoc() = default;

// The book is released by closing the document, not here; whatever is left goes with it.
CQuillonDoc::~CQuillonDoc() = default;
