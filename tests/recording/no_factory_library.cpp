// A library that loads but has no CreateHalvoDB, for the tool's start-up check.
#if defined(_WIN32)
#define NO_FACTORY_EXPORT __declspec(dllexport)
#else
#define NO_FACTORY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" NO_FACTORY_EXPORT int HalvoDBVersion() { return 1; }
