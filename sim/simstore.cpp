// The virtual card store; filled in with the card library.
