/* Preloaded into sanitized runs: libraries are never unloaded, so that the leak reports made at exit can still
   name the library of every frame (the Mesa driver is otherwise gone by then and shows as <unknown module>). */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
