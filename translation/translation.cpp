// The translation component; filled in with the language database.
