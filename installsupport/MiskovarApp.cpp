#include "MiskovarApp.h"

// Constructed when the library is loaded, destroyed when it is unloaded.
CMiskovarApp theApp;
