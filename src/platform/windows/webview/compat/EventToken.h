// The web view SDK's header includes <EventToken.h> by the name the Windows
// SDK gives it; mingw-w64 ships the same declarations as <eventtoken.h>, and
// a case-sensitive file system tells the two apart.
#pragma once
#include <eventtoken.h>
