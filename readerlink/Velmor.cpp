// The reader link library; its exports are added with the serial link.
