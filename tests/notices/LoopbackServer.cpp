// The online tests' loopback HTTP server, built into this program as well.
#include "online/LoopbackHttpServer.cpp"
