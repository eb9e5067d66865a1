/* The consumer's own header of a name the library uses inside. */
#define CONSUMER_OWN_SDL_LOCK 1
