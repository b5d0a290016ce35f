// Reader drivers; filled in with the card library.
