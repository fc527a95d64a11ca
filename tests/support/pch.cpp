// The one source of the object library whose precompiled header (GoogleTest
// and standard headers) every test program reuses; it defines nothing.
