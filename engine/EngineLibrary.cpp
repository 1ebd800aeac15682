// Keeps the library target defined while its units are added one by one.
