// The file that the test programs' shared precompiled header is made for: it has nothing of its
// own.
